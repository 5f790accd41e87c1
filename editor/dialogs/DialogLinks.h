#pragma once
// What the editor's small dialogs use of the node they edit: the node
// implements it, the dialog commits through it (no window types here).
#include <cstdint>
#include <string>

namespace tolvex::korvantide {

// What the information dialogs use of the .INI field node they edit.
class CIniItemLink {
 public:
  virtual ~CIniItemLink() = default;
  virtual std::string GetCaption() const = 0;
  virtual const std::string& GetValue() const = 0;
  virtual void SetValue(const std::string& value) = 0;
  // Writes the value into the model; negative on failure.
  virtual int32_t Commit() = 0;
};

// What the version dialog uses of the .VER node.
class CVersionLink {
 public:
  virtual ~CVersionLink() = default;
  virtual const std::string& GetVersionText() const = 0;
  virtual void SetVersionText(const std::string& version) = 0;
  virtual int32_t Commit() = 0;
};

// What the text dialog uses of the text node it edits.
class CTextItemLink {
 public:
  virtual ~CTextItemLink() = default;
  virtual const std::string& GetTextType() const = 0;
  virtual const std::string& GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // Writes the text into the model; negative on failure.
  virtual int32_t Commit() = 0;
};

}  // namespace tolvex::korvantide
