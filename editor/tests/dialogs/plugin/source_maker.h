#pragma once
// The code generators of the test module (ProgIDs and what each does).
namespace tolvex::korvantide::testing {

// Lists the six options, reports progress, writes what it was given.
inline constexpr const char* kMakerProgId = "TolvexTest.SourceMaker";
// Lists no option; Generate starts a progress task and answers 0.
inline constexpr const char* kFailingMakerProgId = "TolvexTest.FailingMaker";
// Fails the PROPCOUNT read with a dispatch exception of this text.
inline constexpr const char* kBrokenMakerProgId = "TolvexTest.BrokenMaker";
inline constexpr const char* kBrokenMakerText = "The option table cannot be read.";
// What the output file gets when the kind is "Generate": the file it writes
// is the asked one with this suffix, and OUTPUTGENFILE names it.
inline constexpr const char* kRedirectSuffix = ".generated";

}  // namespace tolvex::korvantide::testing
