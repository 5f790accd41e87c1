/*
 * Gives the dictionary tests one way to name, build and label the code tables of UN/EDIFACT and
 * X12, with sample entries to hold them against. An entry names its table by kind; MakeTable turns
 * that kind into a fresh table that can be asked for the code, and TableName turns it into a label
 * for messages. The enum, the two switches and the array of kinds have to grow together. The
 * fixture points the directory variable at another folder, so it has to run before a test builds a
 * table that would read it.
 */
#pragma once
// What the dictionary tests share: the eight tables by kind and the texts
// quoted for their codes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <span>

#include "editor/dictionaries/EdifactTables.h"
#include "editor/dictionaries/X12Tables.h"

namespace tolvex::editor::testing {

// The values run from 0 to 7 without gaps and in the order of kAllTables, so kAllTables[5] is
// kX12Elements. That holds only while a new kind goes into both lists at the same place. There is
// no closing count member: a loop over the kinds takes kAllTables, and a kind left out of that
// array is passed over without a compile error. A new kind also needs a case in TableName and in
// MakeTable.
enum TableKind {
  kEdifactComposites,
  kEdifactSegments,
  kEdifactElements,
  kEdifactMessages,
  // The X12 half starts at 4 and has elements before segments, where the EDIFACT half has segments
  // before elements. Adding 4 to an EDIFACT kind therefore does not always give its X12
  // counterpart: kEdifactSegments is 1, and 1 + 4 is kX12Elements.
  kX12Composites,
  kX12Elements,
  kX12Segments,
  kX12TransactionSets,
};

// The labels are string literals, so the pointer stays valid for the whole run and nobody frees
// it. It is not null even when no case matches, so it can go straight into a message stream. Each
// label names the standard as well as the table, since "segments" alone would fit two kinds.
inline const char* TableName(TableKind kind) {
  switch (kind) {
    case kEdifactComposites: return "EDIFACT composites";
    case kEdifactSegments: return "EDIFACT segments";
    case kEdifactElements: return "EDIFACT data elements";
    case kEdifactMessages: return "EDIFACT messages";
    case kX12Composites: return "X12 composites";
    case kX12Elements: return "X12 data elements";
    case kX12Segments: return "X12 segments";
    case kX12TransactionSets: return "X12 transaction sets";
  }
  // Reached only when no case matches, for instance after a kind was added to the enum but not to
  // this switch. Without this line control would then run off the end of a function that has to
  // return a value, which is undefined behaviour.
  return "?";
}

// Builds a new table on each call and gives it to the caller, so two calls with the same kind
// yield two objects. The caller holds the base type and deletes through it, which requires a
// virtual destructor there. A test that depends on the folder set by WithoutDirectory needs that
// setting in place before it calls this.
inline std::unique_ptr<CStdDictionaryCodeTable> MakeTable(TableKind kind) {
  switch (kind) {
    case kEdifactComposites: return std::make_unique<CEdifactCompositeTable>();
    case kEdifactSegments: return std::make_unique<CEdifactSegmentTable>();
    case kEdifactElements: return std::make_unique<CEdifactElementTable>();
    case kEdifactMessages: return std::make_unique<CEdifactMessageTable>();
    case kX12Composites: return std::make_unique<CX12CompositeTable>();
    case kX12Elements: return std::make_unique<CX12ElementTable>();
    case kX12Segments: return std::make_unique<CX12SegmentTable>();
    // This is the counterpart of the EDIFACT messages table: CX12Dictionary hands out a table of
    // this class from GetMessages.
    case kX12TransactionSets: return std::make_unique<CX12TransactionSetTable>();
  }
  // Null stands for a kind with no case above. A loop over kAllTables gets a table for each entry,
  // since all eight have a case; a kind added to the enum and the array but not to this switch
  // would show up as a null pointer at run time.
  return nullptr;
}

// Holds each kind exactly once, so a loop over it visits every table a single time. The size comes
// from the initialiser and needs no upkeep. Being inline and constexpr, the array can sit in a
// header that several test sources include and still be one object in the program.
inline constexpr TableKind kAllTables[] = {kEdifactComposites, kEdifactSegments, kEdifactElements, kEdifactMessages,
                                           kX12Composites,     kX12Elements,     kX12Segments,     kX12TransactionSets};

// Tests whose dictionaries must see no UN/EDIFACT directory: the folder is
// the test's own temporary one, before the first dictionary reads it.
class WithoutDirectory : public ::testing::Test {
 protected:
  // GoogleTest calls this once for a suite, before its first test and before a fixture object
  // exists, hence static. A derived fixture inherits it by name: one that declares its own
  // SetUpTestSuite hides this one and has to call it, or its dictionaries see whatever folder the
  // environment already names.
  static void SetUpTestSuite() {
    // The variable may be absent, which gives null, or present but empty. The condition in the
    // next line tests for null first and only then reads the first character, so both cases end in
    // the fixed path instead of an empty folder name.
    const char* tmp = getenv("TOLVEX_TEST_TMP");
    // The final 1 makes setenv replace a value that is already there, so a folder set in the shell
    // that started the tests does not reach them. With TOLVEX_TEST_TMP set to /tmp/t the folder
    // becomes /tmp/t; with it unset or empty it becomes /nonexistent. The change applies to the
    // whole process and this fixture does not undo it, so suites that run later in the same
    // program start with it as well.
    setenv("TOLVEX_UNTDID_DIR", tmp && *tmp ? tmp : "/nonexistent", 1);
  }
};

// One expected entry of one table. It takes table and code together to name an entry: "C002" is
// "Document/message name" among the EDIFACT composites and "Actions Indicated" among those of X12,
// and "810" is an X12 data element, "Inner Pack", as well as a transaction set. A search by code
// alone would stop at whichever row comes first.
struct QuotedText {
  // Rows of one table stand together in the list below, but they are a selection, so their number
  // says nothing about the size of a table. The X12 data elements, for example, go from 30001 for
  // "1" straight to 30022 for "31".
  TableKind table;
  // A code is text even where it is all digits. The first EDIFACT data element is "0001" with its
  // leading zeros, the first X12 one plain "1"; as integers the two spellings would be the same,
  // and codes such as "I01" would not fit at all.
  const char* code;
  // The numbers of each table lie in a block of their own, 5000 apart: EDIFACT elements from
  // 10001, segments 15001, composites 20001 and messages 25001, then X12 elements 30001, segments
  // 35001, composites 40001 and transaction sets 45001. Within a block the number cannot be worked
  // out from the code: X12 element "80" has 30061 but "81" has 30063, and segment "ZT" with 36000
  // is followed by "A1" with 36001. A new row needs its number looked up.
  uint32_t stringId;
  // Spelling, case and blanks all count in an exact comparison. "Invoice " for X12 transaction set
  // 810 ends in a blank, while the EDIFACT "Invoice message" does not, so the texts must not be
  // trimmed or tidied. A text does not identify an entry either: "Percent" belongs to the X12
  // elements 332, 488 and 954, with the numbers 30275, 30417 and 30820.
  const char* text;
};

// Every text quoted for a code, with the code's string number.
inline constexpr QuotedText kQuotedTexts[] = {
    {kEdifactComposites, "C002", 20001, "Document/message name"},
    {kEdifactComposites, "C040", 20010, "Carrier"},
    {kEdifactComposites, "C080", 20022, "Party name"},
    {kEdifactComposites, "C210", 20045, "Marks & labels"},
    {kEdifactComposites, "C709", 20137, "Message identifier"},
    {kEdifactComposites, "C974", 20199, "Basis type"},
    {kEdifactComposites, "C977", 20201, "Period detail"},
    {kEdifactComposites, "E001", 20202, "Address details"},
    {kEdifactComposites, "E080", 20237, "Party name"},
    {kEdifactComposites, "E999", 20297, "Connection details"},
    {kEdifactComposites, "S001", 20298, "Syntax identifier"},
    {kEdifactComposites, "S002", 20299, "Interchange sender"},
    {kEdifactComposites, "S003", 20300, "Interchange recipient"},
    {kEdifactComposites, "S004", 20301, "Date and time of preparation"},
    {kEdifactComposites, "S009", 20306, "Message identifier"},
    {kEdifactComposites, "S010", 20307, "Status of the transfer"},
    {kEdifactComposites, "S016", 20308, "Message Subset Identification"},
    {kEdifactComposites, "S017", 20309, "Message Implementation Guideline Identification"},
    {kEdifactComposites, "S018", 20310, "Scenario Identification"},
    {kEdifactComposites, "S011", 20311, "Data Element Identification"},
    {kEdifactComposites, "S020", 20312, "Reference Identification"},
    {kEdifactComposites, "S300", 20315, "Data and/or Time of Initiation"},
    {kEdifactComposites, "S301", 20316, "Status of Transfer - Interactive"},
    {kEdifactComposites, "S305", 20319, "Dialogue Identification"},
    {kEdifactComposites, "S307", 20321, "Status Information"},
    {kEdifactSegments, "ADR", 15001, "Address"},
    {kEdifactSegments, "BGM", 15012, "Beginning of message"},
    {kEdifactSegments, "CCI", 15017, "Characteristic/class id"},
    {kEdifactSegments, "DTM", 15048, "Date/time/period"},
    {kEdifactSegments, "SPS", 15133, "Sampling parameters for summary statistics"},
    {kEdifactSegments, "VLI", 15148, "Value list identification"},
    {kEdifactSegments, "UIB", 15149, "Interactive interchange header"},
    {kEdifactSegments, "UIH", 15150, "Interactive message header"},
    {kEdifactSegments, "UIZ", 15153, "Interactive interchange trailer"},
    {kEdifactSegments, "UNA", 15154, "Service String advice"},
    {kEdifactSegments, "UNB", 15155, "Interchange header"},
    {kEdifactSegments, "UNE", 15156, "Group trailer"},
    {kEdifactSegments, "UNG", 15157, "Group header"},
    {kEdifactSegments, "UNH", 15158, "Message header"},
    {kEdifactSegments, "UNP", 15159, "Object trailer"},
    {kEdifactSegments, "UNS", 15160, "Section control"},
    {kEdifactSegments, "UNT", 15161, "Message trailer"},
    {kEdifactSegments, "UNZ", 15162, "Interchange trailer"},
    {kEdifactSegments, "UCD", 15163, "Data Element Error Indication"},
    {kEdifactSegments, "UCM", 15166, "Message/Package Response"},
    {kEdifactSegments, "UCS", 15167, "Segment Error Indication"},
    {kEdifactSegments, "UNO", 15168, "Object Header"},
    {kEdifactElements, "0001", 10001, "Syntax identifier"},
    {kEdifactElements, "0004", 10003, "Interchange sender identification"},
    {kEdifactElements, "0017", 10008, "Date"},
    {kEdifactElements, "0019", 10009, "Time"},
    {kEdifactElements, "0046", 10023, "Interchange Recipient Internal Sub-Identification"},
    {kEdifactElements, "0065", 10032, "Message type identifier"},
    {kEdifactElements, "0085", 10040, "Syntax Error, coded"},
    {kEdifactElements, "0135", 10056, "Service Segment Tag, Coded"},
    {kEdifactElements, "0304", 10061, "Responder Control Reference"},
    {kEdifactElements, "0306", 10063, "Transaction Control Reference"},
    {kEdifactElements, "0332", 10070, "Status"},
    {kEdifactElements, "0810", 10084, "Length of Object in Octets of Bits"},
    {kEdifactElements, "0814", 10086, "Number of Segments before Object"},
    {kEdifactElements, "1000", 10087, "Document/message name"},
    {kEdifactElements, "1475", 10122, "Message type identifier"},
    {kEdifactElements, "2000", 10139, "Date"},
    {kEdifactElements, "2002", 10140, "Time"},
    {kEdifactElements, "2018", 10146, "Age"},
    {kEdifactElements, "3042", 10161, "Street and number/p.o. box"},
    {kEdifactElements, "3503", 10237, "Originator's authority identification"},
    {kEdifactElements, "4404", 10286, "Status"},
    {kEdifactElements, "7124", 10462, "UNDG number"},
    {kEdifactElements, "8126", 10555, "Trem card number"},
    {kEdifactElements, "8212", 10564, "Id. of the means of transport"},
    {kEdifactElements, "8395", 10586, "Returnable package freight payment responsibility, coded"},
    {kEdifactElements, "8410", 10587, "MFAG"},
    {kEdifactElements, "9607", 10678, "Yes no indicator, coded"},
    {kEdifactElements, "9608", 10679, "Product name"},
    {kEdifactMessages, "APERAK", 25001, "Application error and acknowledgement message"},
    {kEdifactMessages, "BAPLIE", 25005, "Bayplan/stowage plan occupied and empty locations message"},
    {kEdifactMessages, "CASINT", 25012, "Request for legal administration action in civil proceedings message"},
    {kEdifactMessages, "CODECO", 25016, "Container gate-in/gate-out report message"},
    {kEdifactMessages, "CONTEN", 25031, "Tender message"},
    {kEdifactMessages, "COPINO", 25034, "Container pre-notification message"},
    {kEdifactMessages, "DESADV", 25052, "Despatch advice message"},
    {kEdifactMessages, "DIRDEF", 25056, "Directory definition message"},
    {kEdifactMessages, "DOCAPP", 25061, "Documentary credit application message"},
    {kEdifactMessages, "DOCARE", 25063, "Response to an amendment of a documentary credit message"},
    {kEdifactMessages, "GENRAL", 25069, "General purpose message"},
    {kEdifactMessages, "IFTSAI", 25084, "Forwarding and transport schedule and availability information message"},
    {kEdifactMessages, "INVOIC", 25090, "Invoice message"},
    {kEdifactMessages, "ORDERS", 25108, "Purchase order message"},
    {kEdifactMessages, "PRICAT", 25118, "Price/sales catalogue message"},
    {kEdifactMessages, "QUOTES", 25125, "Quote message"},
    {kEdifactMessages, "SSRECH", 25147, "Worker's insurance history message"},
    {kEdifactMessages, "WKGRRE", 25158, "Work grant request message"},
    {kX12Composites, "C001", 40001, "Composite Unit of Measure"},
    {kX12Composites, "C002", 40002, "Actions Indicated"},
    {kX12Composites, "C003", 40003, "Composite Medical Procedure Identifier"},
    {kX12Composites, "C004", 40004, "Composite Diagnosis Code Pointer"},
    {kX12Composites, "C005", 40005, "Tooth Surface"},
    {kX12Composites, "C006", 40006, "Oral Cavity Designation"},
    {kX12Composites, "C007", 40007, "Amount Qualifying Description"},
    {kX12Composites, "C022", 40008, "Health Care Code Information"},
    {kX12Composites, "C023", 40009, "Health Care Service Location Information"},
    {kX12Composites, "C024", 40010, "Related Causes Information"},
    {kX12Composites, "C028", 40011, "Assurance Token Parameters"},
    {kX12Composites, "C030", 40012, "Position in Segment"},
    {kX12Composites, "C031", 40013, "Encryption Key Information"},
    {kX12Composites, "C032", 40014, "Encryption Service Information"},
    {kX12Composites, "C033", 40015, "Security Value"},
    {kX12Composites, "C034", 40016, "Computation Methods"},
    {kX12Composites, "C035", 40017, "Provider Specialty Information"},
    {kX12Composites, "C036", 40018, "Index Identification"},
    {kX12Composites, "C037", 40019, "Tax Field Identification"},
    {kX12Composites, "C040", 40020, "Reference Identifier"},
    {kX12Composites, "C041", 40021, "Composite Date"},
    {kX12Composites, "C042", 40022, "Adjustment Identifier"},
    {kX12Composites, "C043", 40023, "Health Care Claim Status"},
    {kX12Composites, "C045", 40024, "Conditions Indicated"},
    {kX12Composites, "C046", 40025, "Composite Qualifier Identifier"},
    {kX12Composites, "C047", 40026, "Composite Type of Real Estate Asset Cod"},
    {kX12Composites, "C048", 40027, "Composite Use of Proceeds"},
    {kX12Composites, "C050", 40028, "Certificate Look-up Information"},
    {kX12Composites, "C052", 40029, "Medicare Status Code"},
    {kX12Composites, "C053", 40030, "Standards Information"},
    {kX12Composites, "C055", 40031, "Tax Service Non-payment Exception Code"},
    {kX12Composites, "C056", 40032, "Composite Race or Ethnicity Information"},
    {kX12Elements, "1", 30001, "Route Code"},
    {kX12Elements, "31", 30022, "Adjustment Number"},
    {kX12Elements, "32", 30023, "Delivery Date"},
    {kX12Elements, "35", 30026, "Disposition Code"},
    {kX12Elements, "61", 30043, "Free-Form Message"},
    {kX12Elements, "80", 30061, "Lading Quantity"},
    {kX12Elements, "81", 30063, "Weight"},
    {kX12Elements, "107", 30082, "Payment Method Code"},
    {kX12Elements, "124", 30099, "Application Receiver's Code"},
    {kX12Elements, "143", 30113, "Transaction Set Identifier Code"},
    {kX12Elements, "157", 30124, "Shipment Status Code"},
    {kX12Elements, "172", 30137, "Tariff Section"},
    {kX12Elements, "287", 30236, "Authorize/ De-Authorize Code"},
    {kX12Elements, "299", 30247, "Free-form Transit Data"},
    {kX12Elements, "306", 30251, "Action Code"},
    {kX12Elements, "329", 30272, "Transaction Set Control Number"},
    {kX12Elements, "332", 30275, "Percent"},
    {kX12Elements, "418", 30358, "Item List Cost - New"},
    {kX12Elements, "419", 30359, "Item List Cost - Old"},
    {kX12Elements, "433", 30369, "F.O.B. Point Code"},
    {kX12Elements, "459", 30390, "Name (30 Character Format)"},
    {kX12Elements, "480", 30409, "Version / Release / Industry Identifier Code"},
    {kX12Elements, "488", 30417, "Percent"},
    {kX12Elements, "491", 30420, "Data Element Type"},
    {kX12Elements, "496", 30424, "Level"},
    {kX12Elements, "506", 30434, "(DFI) ID Number Qualifier"},
    {kX12Elements, "507", 30435, "(DFI) Identification Number"},
    {kX12Elements, "519", 30446, "Time Period Qualifier"},
    {kX12Elements, "591", 30505, "Payment Method Code"},
    {kX12Elements, "611", 30522, "Disposition Code"},
    {kX12Elements, "615", 30526, "Time Period Qualifier"},
    {kX12Elements, "755", 30655, "Report Type Code"},
    {kX12Elements, "766", 30664, "U.P.C./EAN Consumer Package Code"},
    {kX12Elements, "809", 30697, "Hazardous Material Shipment Information"},
    {kX12Elements, "810", 30699, "Inner Pack"},
    {kX12Elements, "828", 30715, "Dollar Basis For Percent"},
    {kX12Elements, "869", 30751, "Adjustment Number"},
    {kX12Elements, "913", 30789, "Data Element Type"},
    {kX12Elements, "954", 30820, "Percent"},
    {kX12Elements, "978", 30840, "Tariff Section"},
    {kX12Elements, "1178", 31009, "Level"},
    {kX12Elements, "1219", 31038, "Consolidated Omnibus Budget Reconciliation Act (COBRA) Qualify"},
    {kX12Elements, "1225", 31044, "Disposition Code"},
    {kX12Elements, "1244", 31062, "National Motor Freight Transportation Association Location Nam"},
    {kX12Elements, "1300", 31098, "Service, Promotion, Allowance, or Charge Code"},
    {kX12Elements, "1413", 31189, "Usage Indicator"},
    {kX12Elements, "1555", 31254, "Automatic Equipment Identification Consist Confidence Level Co"},
    {kX12Elements, "1650", 31321, "Shipment Status Code"},
    {kX12Elements, "1727", 31364, "Item Distribution Code"},
    {kX12Elements, "I01", 31365, "Authorization Information Qualifier"},
    {kX12Elements, "I12", 31376, "Interchange Control Number"},
    {kX12Elements, "I14", 31378, "Usage Indicator"},
    {kX12Elements, "I15", 31379, "Component Element Separator"},
    {kX12Elements, "I35", 31399, "Delivery Date"},
    {kX12Elements, "I40", 31404, "Action Code"},
    {kX12Elements, "I58", 31422, "Report Type Code"},
    {kX12Elements, "I65", 31429, "Repetition Separator"},
    {kX12Segments, "AAA", 35001, "Request Validation"},
    {kX12Segments, "AK1", 35015, "Functional Group Response Header"},
    {kX12Segments, "B3", 35057, "Beginning Segment for Carrier's Invoice"},
    {kX12Segments, "B9", 35060, "Beginning Segment for Logistics Services"},
    {kX12Segments, "B10", 35061, "Beginning Segment for Transportation Carrier Shipment Status Me"},
    {kX12Segments, "B3B", 35067, "Beginning Segment for Carrier's Invoice"},
    {kX12Segments, "BLI", 35106, "Baseline Item Data"},
    {kX12Segments, "BMG", 35111, "Beginning Segment For Text Message"},
    {kX12Segments, "C2", 35152, "Bank ID"},
    {kX12Segments, "C3", 35153, "Currency"},
    {kX12Segments, "CAD", 35158, "Carrier Detail"},
    {kX12Segments, "CD2", 35168, "Multi-Valued Characteristics"},
    {kX12Segments, "CTP", 35229, "Pricing Information"},
    {kX12Segments, "CUR", 35231, "Currency"},
    {kX12Segments, "DEL", 35244, "Delivery"},
    {kX12Segments, "DM", 35253, "Demurrage/Detention/ Storage Rate"},
    {kX12Segments, "DTM", 35266, "Date/Time Reference"},
    {kX12Segments, "E1", 35269, "Empty Car Disposition - Pended Destination Consignee"},
    {kX12Segments, "E8", 35273, "Blocking and Response Information"},
    {kX12Segments, "E01", 35274, "Electronic Form Main Heading"},
    {kX12Segments, "FOB", 35335, "F.O.B. Related Instructions"},
    {kX12Segments, "G05", 35347, "Total Shipment Information"},
    {kX12Segments, "G08", 35349, "Pallet Information"},
    {kX12Segments, "G22", 35360, "Pricing Information"},
    {kX12Segments, "G25", 35363, "F.O.B. Information"},
    {kX12Segments, "G27", 35365, "Carrier Detail"},
    {kX12Segments, "GE", 35415, "Functional Group Trailer"},
    {kX12Segments, "GS", 35425, "Functional Group Header"},
    {kX12Segments, "H6", 35431, "Special Services"},
    {kX12Segments, "IEA", 35452, "Interchange Control Trailer"},
    {kX12Segments, "ISA", 35475, "Interchange Control Header"},
    {kX12Segments, "L7", 35504, "Tariff Reference"},
    {kX12Segments, "MLS", 35587, "Milestone"},
    {kX12Segments, "MS1", 35594, "Equipment, Shipment, or Real Property Location"},
    {kX12Segments, "N1", 35603, "Name"},
    {kX12Segments, "N9", 35610, "Reference Identification"},
    {kX12Segments, "P1", 35633, "Pick-up"},
    {kX12Segments, "P2", 35634, "Delivery"},
    {kX12Segments, "PAL", 35639, "Pallet Information"},
    {kX12Segments, "PLD", 35669, "Pallet Information"},
    {kX12Segments, "PO1", 35672, "Baseline Item Data"},
    {kX12Segments, "R2", 35715, "Route Information"},
    {kX12Segments, "REF", 35740, "Reference Identification"},
    {kX12Segments, "REQ", 35744, "Request Information"},
    {kX12Segments, "S1E", 35775, "Security Trailer Level 1"},
    {kX12Segments, "S1S", 35776, "Security Header Level 1"},
    {kX12Segments, "S2E", 35778, "Security Trailer Level 2"},
    {kX12Segments, "S2S", 35779, "Security Header Level 2"},
    {kX12Segments, "S3E", 35781, "Security Trailer Level 1"},
    {kX12Segments, "S3S", 35782, "Security Header Level 1"},
    {kX12Segments, "S4E", 35784, "Security Trailer Level 2"},
    {kX12Segments, "S4S", 35785, "Security Header Level 2"},
    {kX12Segments, "SE", 35806, "Transaction Set Trailer"},
    {kX12Segments, "SL1", 35818, "Tariff Reference"},
    {kX12Segments, "SSS", 35848, "Special Services"},
    {kX12Segments, "ST", 35850, "Transaction Set Header"},
    {kX12Segments, "TA1", 35874, "Interchange Acknowledgment"},
    {kX12Segments, "TD4", 35883, "Carrier Details (Special Handling, or Hazardous Materials, or B"},
    {kX12Segments, "W5", 35953, "Route Information"},
    {kX12Segments, "W03", 35956, "Total Shipment Information"},
    {kX12Segments, "W27", 35972, "Carrier Detail"},
    {kX12Segments, "ZT", 36000, "Waybill Request Information"},
    {kX12Segments, "A1", 36001, "Rejection"},
    {kX12Segments, "G06", 36012, "Receiving Idenfication"},
    {kX12Segments, "MIL", 36019, "Milestone"},
    {kX12Segments, "RES", 36022, "Request Information"},
    {kX12Segments, "XG", 36027, "Switch Charges"},
    {kX12Segments, "APE", 36028, "Assurance Protocol Error"},
    {kX12Segments, "MSI", 36036, "Equipment, Shipment, or Real Property Location"},
    {kX12Segments, "USI", 36050, "Unitized Shipment Information"},
    {kX12TransactionSets, "100", 45001, "Insurance Plan Description"},
    {kX12TransactionSets, "104", 45005, "Air Shipment Information "},
    {kX12TransactionSets, "143", 45029, "Product Service Notification "},
    {kX12TransactionSets, "147", 45032, "Response to Request for Student Educational Record (Transcript) "},
    {kX12TransactionSets, "161", 45044, "Train Sheet"},
    {kX12TransactionSets, "199", 45061, "Real Estate Settlement Information"},
    {kX12TransactionSets, "200", 45063, "Mortgage Credit Report"},
    {kX12TransactionSets, "267", 45101, "Individual Life, Annuity and Disability Application"},
    {kX12TransactionSets, "285", 45112, "Commercial Vehicle Safety and Credentials Information Exchange"},
    {kX12TransactionSets, "300", 45116, "Reservation (Booking Request) (Ocean) "},
    {kX12TransactionSets, "309", 45120, "U.S. Customs Manifest "},
    {kX12TransactionSets, "422", 45149, "Shipper's Car Order "},
    {kX12TransactionSets, "810", 45197, "Invoice "},
    {kX12TransactionSets, "850", 45234, "Purchase Order "},
    {kX12TransactionSets, "856", 45240, "Ship Notice/Manifest "},
    {kX12TransactionSets, "865", 45249, "Purchase Order Change Acknowledgment/Request - Seller Initiated "},
    {kX12TransactionSets, "980", 45287, "Functional Group Totals "},
    {kX12TransactionSets, "996", 45289, "File Transfer "},
    {kX12TransactionSets, "997", 45290, "Functional Acknowledgment "},
    {kX12TransactionSets, "998", 45291, "Set Cancellation "},
};

}  // namespace tolvex::editor::testing
