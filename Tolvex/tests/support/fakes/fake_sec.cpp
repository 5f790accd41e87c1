// Fake message library: a few texts, and its loading recorded.
#include "Tolvex/tests/support/fakes/FakeJournal.h"

namespace {
fake::LoadRecorder recorder("sec");
}
