#pragma once
// What tolvex-check learns about its two files before it hands them to the
// engine: whether each can be read and is what it must be, and the standard
// and version each names, so that a refusal can say in words what is wrong.
#include <string>

namespace tolvex::check {

// The interchange's standard and version as its headers give them.
struct InterchangeHeader {
  std::string standard;  // "X12" or "EDIFACT"
  std::string version;   // the first GS08 for X12, the first UNH's version and release for EDIFACT
};

// The guideline's standard and version from its .INI line.
struct GuidelineHeader {
  std::string standard;  // "X12", "EDIFACT", or the agency as written
  std::string version;   // without the blanks SEF writes inside it ("004 010" is "004010")
};

// Empty when the interchange file can be read and begins with an X12 or
// EDIFACT interchange header; else the reason, naming the file.
std::string InspectInterchange(const std::string& path, InterchangeHeader* header);

// Empty when the guideline can be read and is a SEF file; else the reason.
std::string InspectGuideline(const std::string& path, GuidelineHeader* header);

// False when the guideline is for another standard, or for another version
// (X12: its version and release, the first six characters; EDIFACT: the
// whole) than the interchange, where both are known.
bool SameVersion(const InterchangeHeader& interchange, const GuidelineHeader& guideline);

// "X12 004010", or the standard alone when the version is not known.
std::string Named(const std::string& standard, const std::string& version);

// An engine text with every "[DESCRIPTION:text][CODE:n]" written as
// "text (n)", a wrapper cut off at its end as its text alone.
std::string Unwrapped(const std::string& text);

}  // namespace tolvex::check
