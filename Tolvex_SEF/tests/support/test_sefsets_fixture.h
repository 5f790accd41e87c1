#pragma once
// A small guideline with every section the set model links to, written to
// the test's temporary folder.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/file.h"

namespace tolvex::sef::testing {

inline std::string SetsTempFile(const std::string& name, const std::vector<std::string>& lines) {
  const char* t = std::getenv("TOLVEX_TEST_TMP");
  std::string path = (t && *t ? std::string(t) : TempPath()) + "/" + name;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  WriteWholeFile(path, bytes);
  return path;
}

// Set 850: ST 1, BEG 2 (mask 1), the N1 loop with N1 3 and REF 4 (mask 2,
// whose composite position 4 takes mask 1 of C040), REF 5 (mask 3, which REF
// does not have) and SE 6.
inline std::vector<std::string> SetsFixture() {
  return {
      ".VER 1.5",
      ".INI",
      "TST4010X,,004 010,X,X12-4010,Test guideline",
      ".SETS",
      "850=^[ST,M][BEG*1,M]{:10[N1][REF*2]}[REF*3][SE,M]",
      ".SEGS",
      "ST=[143,M][329,M]",
      "BEG=[353,M][!92,M][324][328;1:10][373,M],.#@M.[2:5].",
      "N1=[98,M][93][C040]",
      "REF=[128,M][127][352][C040],....,..#.*1",
      "SE=[96,M][329,M]",
      ".COMS",
      "C040=[128,M][127,M][128][127],.#",
      ".ELMS",
      "143=ID,3,3",
      "329=AN,4,9",
      "353=ID,2,2",
      "92=ID,2,2",
      "324=AN,1,22",
      "328=AN,1,30",
      "373=DT,8,8",
      "98=ID,2,3",
      "93=AN,1,60",
      "128=ID,2,3",
      "127=AN,1,30",
      "352=AN,1,80",
      "96=N0,1,10",
      ".CODES",
      "353=00,01,05",
      ".VALLISTS",
      "V1=\"Values\"",
      "'A",
      "'B",
      ".VALREFS",
      "850/2///4=V1",
      "850/4///4-1=V1",
      "850/4///4=V1",
      "///353/=V1",
      "850/2///9=V1",
      "850/9///1=V1",
      "///127/=NONE",
      ".OBJVARS",
      "850/2///1=A",
      "850/2///2=B",
      ".SEMREFS",
      "850/4///2=[A'Y'EQ:USAGE:1:]",
      "850/3///=[A'Y'EQ:LOCALCODE:L1:]",
      "850/4///4-2=[A'1'EQ:LOCALCODE:C2:]",
      "850/4///4-=[A'1'NE:APPVALUE:V1:]",
      "850/2///1=[B'1'EQ:EXIT:PROG.FUNC:]",
      ".TEXT,SETS",
      "850,0,Purchase order",
      "850,0,Second name",
      "850~2,3,BEG name",
      "850~2~1,2,Purpose code name",
      "850~4~4,0,composite note",
      "850~4~4~2,0,component note",
      "850~2~1~00~1,0,code note",
      "850~2~1~99~1,0,code that is not there",
      "850~9~1,0,no such reference",
      "850~2~9,0,no such position",
      "850~4~4~7,0,no such component",
      "850~4~4~01~1,0,below a composite without a component",
      "851,0,another set",
  };
}

}  // namespace tolvex::sef::testing
