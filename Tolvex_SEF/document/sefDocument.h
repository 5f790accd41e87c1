#pragma once
// What the engine object and the records ask of the SEF document. The SEF
// document class derives from CSefDocument; the engine makes one through
// MakeSefDocument.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CSefDocument : public CInternalObject {
 public:
  explicit CSefDocument(CsefEngine* engine) : CInternalObject(engine) {}
  ~CSefDocument() override = default;

  // Import / Save / Close of the engine.
  virtual int32_t SetFileName(const std::string& name) = 0;
  virtual int32_t TaskOnLoadSEF() = 0;
  virtual int32_t SaveToFile(const std::string& name) = 0;
  virtual int32_t Close() = 0;

  // .INI fields (empty without a record) and their setters.
  virtual std::string GetAgencyCode() const = 0;
  virtual std::string GetFunctionalGroupVersion() const = 0;
  virtual std::string GetStandardImplementation() const = 0;
  virtual std::string GetDescription() const = 0;
  virtual std::string GetImplementationName() const = 0;
  virtual void SetAgencyCode(const std::string& value) = 0;
  virtual void SetFunctionalGroupVersion(const std::string& value) = 0;
  virtual void SetStandardImplementation(const std::string& value) = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual void SetImplementationName(const std::string& value) = 0;

  // .VER text as stored (the engine trims it) and its setter.
  virtual std::string GetSefVersion() const = 0;
  virtual void SetSefVersion(const std::string& value) = 0;

  // .STD flags: 'L' loop sequence (LS), 'R' repeating element (RE), 'F' fixed
  // length (FX). Get gives 1 or 0.
  virtual int32_t GetStdFlag(char which) const = 0;
  virtual void SetStdFlag(char which, bool on) = 0;

  // Private blocks: count and the block with running number n (nullptr when
  // there is none).
  virtual int32_t GetPrivateCount() const = 0;
  virtual CInternalObject* GetPrivateByNum(int32_t n) = 0;

  // The section table of a keyword (".SEGS", ".ELMS", ".TEXT,COMS", ...), or
  // nullptr.
  virtual CoObjectTable* GetTable(const std::string& keyword) = 0;
};

using SefDocumentFactory = std::function<std::unique_ptr<CSefDocument>(CsefEngine*)>;
// Replaces the maker of the engine's document (tests: nullptr makes engines
// without a document); returns true.
bool SetSefDocumentFactory(SefDocumentFactory factory);
// The document for a new engine: the SEF document (MakeDefaultSefDocument,
// engine/SefWiring.cpp) unless a maker was set; nullptr when the maker set is
// nullptr.
std::unique_ptr<CSefDocument> MakeSefDocument(CsefEngine* engine);
std::unique_ptr<CSefDocument> MakeDefaultSefDocument(CsefEngine* engine);

}  // namespace tolvex::sef
