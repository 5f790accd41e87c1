#pragma once
// Reading an X12.58 secured section: the parameters of its security header,
// taken by the same element map the writer fills (both header pairs); the
// section's data taken out of the input, decrypted or copied, checked
// against its MAC and pushed back to the core as the current input.
#include <cstdint>
#include <string>

namespace tolvex::engine {

class CTranslateText;
class SegmentControl;

struct SecurityParameters {
  int32_t length = 0;  // bytes of secured data; 0 when absent or not a number
  std::string macKeyName;
  std::string sessionKeyName;
  std::string ivKeyName;
};

// 0; 12204 after an exception. Headers without a map yield nothing.
uint32_t GetSecurityParameters(const SegmentControl& header, SecurityParameters* out);

// A secured section's length is taken only when 0 < length <= the input that
// remains after its header.
bool SecuredLengthAcceptable(int64_t length, uint64_t remaining);

// The section whose header the core just handed out: 0 (also when the header
// announces no data: its bytes are read as segments) or the code of the
// report made. Every temporary file is gone when it returns; the plain text
// the core reads on stays open in the core only.
int32_t ReadSecuredSection(CTranslateText& reader, SegmentControl& header);

// Writes the text the sender authenticated (the innermost open GS or ST, the
// header without its length and vector elements, the plain text, the bytes
// that follow the data) into a work file and has the crypt engine verify it;
// the MAC the trailer carries must be the verified one too. 0 on a match.
uint32_t BuildFileAndVerifyMAC(CTranslateText& reader, const std::string& plainFile, const SegmentControl& header,
                               const std::string& macKeyName);

// The next count bytes of the current input copied into a new temporary
// file, left unread; the caller deletes the file.
uint32_t GetSmallBlock(CTranslateText& reader, int32_t count, std::string* fileName);

}  // namespace tolvex::engine
