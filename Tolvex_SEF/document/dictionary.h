#pragma once
// Binding of the outside dictionary server of an agency: it hands out four
// directories (elements, segments, composites, transaction sets) that give
// descriptions by code. Without a server every description is empty.
#include <memory>
#include <string>

namespace tolvex::sef {

class CSefHost;

class CSefDictionary {
 public:
  static constexpr const char* kX12ProgId = "TOLVEX_X12DED.DadeveveDovo";
  static constexpr const char* kEdifactProgId = "TOLVEX_UNDED.DadeveveDovo";

  CSefDictionary();
  ~CSefDictionary();
  CSefDictionary(const CSefDictionary&) = delete;
  CSefDictionary& operator=(const CSefDictionary&) = delete;

  void SetHost(CSefHost* host) { host_ = host; }
  // Binds the server of the agency ("X" or "UN"); any other agency releases
  // the bound one.
  void Load(const std::string& agencyCode);
  void Unload();

  std::string ElementDescription(const std::string& code);
  std::string SegmentDescription(const std::string& code);
  std::string TransactionsetDescription(const std::string& code);

  bool IsLoaded() const { return loaded_; }
  // The ProgID chosen by the last Load.
  const std::string& GetProgId() const { return progId_; }

 private:
  struct Server;
  void Log(int level, int flag, const char* method, int line, const std::string& text);

  CSefHost* host_ = nullptr;
  bool loaded_ = true;  // set at start: the first binding releases (nothing) first
  std::string progId_;
  std::unique_ptr<Server> server_;
};

}  // namespace tolvex::sef
