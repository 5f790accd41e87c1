#pragma once
// The writing part of a generate session: its envelope writers (one per
// interchange begun, keyed "1", "2", ... in order of creation), the commit
// and close of all of them into the session's output stream, and the outer
// frame of the XML form (declaration and root element, each written once).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Tolvex/write/GenInterchange.h"
#include "Tolvex/write/WriteHost.h"

namespace tolvex::engine {

class CInterchangeWriter {
 public:
  explicit CInterchangeWriter(WriteHost& host) : host_(host) {}

  // Generate session start: 2046 waits for 2047, 2048 for 2049. 0.
  uint32_t InitWrite(const std::string& fileName);
  // The precondition of every write operation (0x8000305D with caller).
  uint32_t PrepareForWrite(const char* caller);
  uint32_t AddNewGenInterchange();
  uint32_t WriteToFile(int32_t xmlFlag, int32_t commitFlag);
  uint32_t CloseWrite(int32_t xmlFlag);
  // kind 1 "<name>", kind 2 "</name>", nothing otherwise or without xmlFlag.
  static uint32_t WriteXmlTag(const std::string& name, CTempStream* stream, int32_t xmlFlag, int32_t kind);
  uint32_t PrepareSegment(const std::string& segmentId, std::unique_ptr<CInternalDataSegment>* out);

  // "EDI", or "EDI-" + the standard implementation.
  std::string RootName() const;
  CGenInterchange* Current() const { return current_; }
  bool HasWriter() const { return current_ != nullptr; }
  size_t WriterCount() const { return writers_.size(); }
  // The session's ClearTables: the writers go.
  void Clear();
  // The moment every new writer stamps (tests); none: the current time.
  void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

 private:
  WriteHost& host_;
  std::map<int32_t, std::unique_ptr<CGenInterchange>> writers_;  // key 1, 2, ...
  CGenInterchange* current_ = nullptr;
  bool rootEnded_ = false;
  std::function<std::time_t()> clock_;
};

}  // namespace tolvex::engine
