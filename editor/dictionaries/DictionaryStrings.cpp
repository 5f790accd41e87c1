/*
 * Turns a numeric string id into the name of an EDIFACT or X12 element, segment, composite or
 * message. A lookup first searches the sorted table built in here. Only when that has no row, and
 * the id lies in the EDIFACT range, does it ask the installed UNTDID directory. An id found in
 * neither place gives an empty string. The search depends on the rows rising by id, and a check at
 * compile time holds the table to that.
 */
#include "editor/dictionaries/DictionaryStrings.h"

#include <algorithm>
#include <iterator>

#include "editor/dictionaries/StringBlocks.h"
#include "editor/dictionaries/UntdidDirectory.h"

namespace tolvex::editor {

namespace {

// Each row pairs an id with its name, and the comment behind it gives the standard's own code. The
// ids come in blocks, one for each kind of item: EDIFACT elements start at 10001, segments at
// 15001, composites at 20001 and messages at 25001, and the four X12 blocks follow at 30001,
// 35001, 40001 and 45001. Gaps are normal. Put a new row at the place its id asks for, whatever
// its code: 20311 (S011) rightly follows 20310 (S018), and 36001 (A1) follows 36000 (ZT).
constexpr DictionaryString kRows[] = {
    // EDIFACT data elements
    {10001, "Syntax identifier"},                                         // 0001
    {10003, "Interchange sender identification"},                         // 0004
    {10008, "Date"},                                                      // 0017
    {10009, "Time"},                                                      // 0019
    {10023, "Interchange Recipient Internal Sub-Identification"},         // 0046
    {10032, "Message type identifier"},                                   // 0065
    {10040, "Syntax Error, coded"},                                       // 0085
    {10056, "Service Segment Tag, Coded"},                                // 0135
    {10061, "Responder Control Reference"},                               // 0304
    {10063, "Transaction Control Reference"},                             // 0306
    {10070, "Status"},                                                    // 0332
    {10084, "Length of Object in Octets of Bits"},                        // 0810
    {10086, "Number of Segments before Object"},                          // 0814
    {10087, "Document/message name"},                                     // 1000
    {10122, "Message type identifier"},                                   // 1475
    {10139, "Date"},                                                      // 2000
    {10140, "Time"},                                                      // 2002
    {10146, "Age"},                                                       // 2018
    {10161, "Street and number/p.o. box"},                                // 3042
    {10237, "Originator's authority identification"},                     // 3503
    {10286, "Status"},                                                    // 4404
    {10462, "UNDG number"},                                               // 7124
    {10555, "Trem card number"},                                          // 8126
    {10564, "Id. of the means of transport"},                             // 8212
    {10586, "Returnable package freight payment responsibility, coded"},  // 8395
    {10587, "MFAG"},                                                      // 8410
    {10678, "Yes no indicator, coded"},                                   // 9607
    {10679, "Product name"},                                              // 9608
    // EDIFACT segments
    {15001, "Address"},                                     // ADR
    {15012, "Beginning of message"},                        // BGM
    {15017, "Characteristic/class id"},                     // CCI
    {15048, "Date/time/period"},                            // DTM
    {15133, "Sampling parameters for summary statistics"},  // SPS
    {15148, "Value list identification"},                   // VLI
    {15149, "Interactive interchange header"},              // UIB
    {15150, "Interactive message header"},                  // UIH
    {15153, "Interactive interchange trailer"},             // UIZ
    {15154, "Service String advice"},                       // UNA
    {15155, "Interchange header"},                          // UNB
    {15156, "Group trailer"},                               // UNE
    {15157, "Group header"},                                // UNG
    {15158, "Message header"},                              // UNH
    {15159, "Object trailer"},                              // UNP
    {15160, "Section control"},                             // UNS
    {15161, "Message trailer"},                             // UNT
    {15162, "Interchange trailer"},                         // UNZ
    {15163, "Data Element Error Indication"},               // UCD
    {15166, "Message/Package Response"},                    // UCM
    {15167, "Segment Error Indication"},                    // UCS
    {15168, "Object Header"},                               // UNO
    // EDIFACT composites
    {20001, "Document/message name"},                            // C002
    {20010, "Carrier"},                                          // C040
    {20022, "Party name"},                                       // C080
    {20045, "Marks & labels"},                                   // C210
    {20137, "Message identifier"},                               // C709
    {20199, "Basis type"},                                       // C974
    {20201, "Period detail"},                                    // C977
    {20202, "Address details"},                                  // E001
    {20237, "Party name"},                                       // E080
    {20297, "Connection details"},                               // E999
    {20298, "Syntax identifier"},                                // S001
    {20299, "Interchange sender"},                               // S002
    {20300, "Interchange recipient"},                            // S003
    {20301, "Date and time of preparation"},                     // S004
    {20306, "Message identifier"},                               // S009
    {20307, "Status of the transfer"},                           // S010
    {20308, "Message Subset Identification"},                    // S016
    {20309, "Message Implementation Guideline Identification"},  // S017
    {20310, "Scenario Identification"},                          // S018
    {20311, "Data Element Identification"},                      // S011
    {20312, "Reference Identification"},                         // S020
    {20315, "Data and/or Time of Initiation"},                   // S300
    {20316, "Status of Transfer - Interactive"},                 // S301
    {20319, "Dialogue Identification"},                          // S305
    {20321, "Status Information"},                               // S307
    // EDIFACT messages
    {25001, "Application error and acknowledgement message"},                           // APERAK
    {25005, "Bayplan/stowage plan occupied and empty locations message"},               // BAPLIE
    {25012, "Request for legal administration action in civil proceedings message"},    // CASINT
    {25016, "Container gate-in/gate-out report message"},                               // CODECO
    {25031, "Tender message"},                                                          // CONTEN
    {25034, "Container pre-notification message"},                                      // COPINO
    {25052, "Despatch advice message"},                                                 // DESADV
    {25056, "Directory definition message"},                                            // DIRDEF
    {25061, "Documentary credit application message"},                                  // DOCAPP
    {25063, "Response to an amendment of a documentary credit message"},                // DOCARE
    {25069, "General purpose message"},                                                 // GENRAL
    {25084, "Forwarding and transport schedule and availability information message"},  // IFTSAI
    {25090, "Invoice message"},                                                         // INVOIC
    {25108, "Purchase order message"},                                                  // ORDERS
    {25118, "Price/sales catalogue message"},                                           // PRICAT
    {25125, "Quote message"},                                                           // QUOTES
    {25147, "Worker's insurance history message"},                                      // SSRECH
    {25158, "Work grant request message"},                                              // WKGRRE
    // X12 data elements
    {30001, "Route Code"},                                                      // 1
    {30022, "Adjustment Number"},                                               // 31
    {30023, "Delivery Date"},                                                   // 32
    {30026, "Disposition Code"},                                                // 35
    {30043, "Free-Form Message"},                                               // 61
    {30061, "Lading Quantity"},                                                 // 80
    {30063, "Weight"},                                                          // 81
    {30082, "Payment Method Code"},                                             // 107
    {30099, "Application Receiver's Code"},                                     // 124
    {30113, "Transaction Set Identifier Code"},                                 // 143
    {30124, "Shipment Status Code"},                                            // 157
    {30137, "Tariff Section"},                                                  // 172
    {30236, "Authorize/ De-Authorize Code"},                                    // 287
    {30247, "Free-form Transit Data"},                                          // 299
    {30251, "Action Code"},                                                     // 306
    {30272, "Transaction Set Control Number"},                                  // 329
    {30275, "Percent"},                                                         // 332
    {30358, "Item List Cost - New"},                                            // 418
    {30359, "Item List Cost - Old"},                                            // 419
    {30369, "F.O.B. Point Code"},                                               // 433
    {30390, "Name (30 Character Format)"},                                      // 459
    {30409, "Version / Release / Industry Identifier Code"},                    // 480
    {30417, "Percent"},                                                         // 488
    {30420, "Data Element Type"},                                               // 491
    {30424, "Level"},                                                           // 496
    {30434, "(DFI) ID Number Qualifier"},                                       // 506
    {30435, "(DFI) Identification Number"},                                     // 507
    {30446, "Time Period Qualifier"},                                           // 519
    {30505, "Payment Method Code"},                                             // 591
    {30522, "Disposition Code"},                                                // 611
    {30526, "Time Period Qualifier"},                                           // 615
    {30655, "Report Type Code"},                                                // 755
    {30664, "U.P.C./EAN Consumer Package Code"},                                // 766
    {30697, "Hazardous Material Shipment Information"},                         // 809
    {30699, "Inner Pack"},                                                      // 810
    {30715, "Dollar Basis For Percent"},                                        // 828
    {30751, "Adjustment Number"},                                               // 869
    {30789, "Data Element Type"},                                               // 913
    {30820, "Percent"},                                                         // 954
    {30840, "Tariff Section"},                                                  // 978
    {31009, "Level"},                                                           // 1178
    {31038, "Consolidated Omnibus Budget Reconciliation Act (COBRA) Qualify"},  // 1219
    {31044, "Disposition Code"},                                                // 1225
    {31062, "National Motor Freight Transportation Association Location Nam"},  // 1244
    {31098, "Service, Promotion, Allowance, or Charge Code"},                   // 1300
    {31189, "Usage Indicator"},                                                 // 1413
    {31254, "Automatic Equipment Identification Consist Confidence Level Co"},  // 1555
    {31321, "Shipment Status Code"},                                            // 1650
    {31364, "Item Distribution Code"},                                          // 1727
    {31365, "Authorization Information Qualifier"},                             // I01
    {31376, "Interchange Control Number"},                                      // I12
    {31378, "Usage Indicator"},                                                 // I14
    {31379, "Component Element Separator"},                                     // I15
    {31399, "Delivery Date"},                                                   // I35
    {31404, "Action Code"},                                                     // I40
    {31422, "Report Type Code"},                                                // I58
    {31429, "Repetition Separator"},                                            // I65
    // X12 segments
    {35001, "Request Validation"},                                               // AAA
    {35015, "Functional Group Response Header"},                                 // AK1
    {35057, "Beginning Segment for Carrier's Invoice"},                          // B3
    {35060, "Beginning Segment for Logistics Services"},                         // B9
    {35061, "Beginning Segment for Transportation Carrier Shipment Status Me"},  // B10
    {35067, "Beginning Segment for Carrier's Invoice"},                          // B3B
    {35106, "Baseline Item Data"},                                               // BLI
    {35111, "Beginning Segment For Text Message"},                               // BMG
    {35152, "Bank ID"},                                                          // C2
    {35153, "Currency"},                                                         // C3
    {35158, "Carrier Detail"},                                                   // CAD
    {35168, "Multi-Valued Characteristics"},                                     // CD2
    {35229, "Pricing Information"},                                              // CTP
    {35231, "Currency"},                                                         // CUR
    {35244, "Delivery"},                                                         // DEL
    {35253, "Demurrage/Detention/ Storage Rate"},                                // DM
    {35266, "Date/Time Reference"},                                              // DTM
    {35269, "Empty Car Disposition - Pended Destination Consignee"},             // E1
    {35273, "Blocking and Response Information"},                                // E8
    {35274, "Electronic Form Main Heading"},                                     // E01
    {35335, "F.O.B. Related Instructions"},                                      // FOB
    {35347, "Total Shipment Information"},                                       // G05
    {35349, "Pallet Information"},                                               // G08
    {35360, "Pricing Information"},                                              // G22
    {35363, "F.O.B. Information"},                                               // G25
    {35365, "Carrier Detail"},                                                   // G27
    {35415, "Functional Group Trailer"},                                         // GE
    {35425, "Functional Group Header"},                                          // GS
    {35431, "Special Services"},                                                 // H6
    {35452, "Interchange Control Trailer"},                                      // IEA
    {35475, "Interchange Control Header"},                                       // ISA
    {35504, "Tariff Reference"},                                                 // L7
    {35587, "Milestone"},                                                        // MLS
    {35594, "Equipment, Shipment, or Real Property Location"},                   // MS1
    {35603, "Name"},                                                             // N1
    {35610, "Reference Identification"},                                         // N9
    {35633, "Pick-up"},                                                          // P1
    {35634, "Delivery"},                                                         // P2
    {35639, "Pallet Information"},                                               // PAL
    {35669, "Pallet Information"},                                               // PLD
    {35672, "Baseline Item Data"},                                               // PO1
    {35715, "Route Information"},                                                // R2
    {35740, "Reference Identification"},                                         // REF
    {35744, "Request Information"},                                              // REQ
    {35775, "Security Trailer Level 1"},                                         // S1E
    {35776, "Security Header Level 1"},                                          // S1S
    {35778, "Security Trailer Level 2"},                                         // S2E
    {35779, "Security Header Level 2"},                                          // S2S
    {35781, "Security Trailer Level 1"},                                         // S3E
    {35782, "Security Header Level 1"},                                          // S3S
    {35784, "Security Trailer Level 2"},                                         // S4E
    {35785, "Security Header Level 2"},                                          // S4S
    {35806, "Transaction Set Trailer"},                                          // SE
    {35818, "Tariff Reference"},                                                 // SL1
    {35848, "Special Services"},                                                 // SSS
    {35850, "Transaction Set Header"},                                           // ST
    {35874, "Interchange Acknowledgment"},                                       // TA1
    {35883, "Carrier Details (Special Handling, or Hazardous Materials, or B"},  // TD4
    {35953, "Route Information"},                                                // W5
    {35956, "Total Shipment Information"},                                       // W03
    {35972, "Carrier Detail"},                                                   // W27
    {36000, "Waybill Request Information"},                                      // ZT
    {36001, "Rejection"},                                                        // A1
    {36012, "Receiving Idenfication"},                                           // G06
    {36019, "Milestone"},                                                        // MIL
    {36022, "Request Information"},                                              // RES
    {36027, "Switch Charges"},                                                   // XG
    {36028, "Assurance Protocol Error"},                                         // APE
    {36036, "Equipment, Shipment, or Real Property Location"},                   // MSI
    {36050, "Unitized Shipment Information"},                                    // USI
    // X12 composites
    {40001, "Composite Unit of Measure"},                 // C001
    {40002, "Actions Indicated"},                         // C002
    {40003, "Composite Medical Procedure Identifier"},    // C003
    {40004, "Composite Diagnosis Code Pointer"},          // C004
    {40005, "Tooth Surface"},                             // C005
    {40006, "Oral Cavity Designation"},                   // C006
    {40007, "Amount Qualifying Description"},             // C007
    {40008, "Health Care Code Information"},              // C022
    {40009, "Health Care Service Location Information"},  // C023
    {40010, "Related Causes Information"},                // C024
    {40011, "Assurance Token Parameters"},                // C028
    {40012, "Position in Segment"},                       // C030
    {40013, "Encryption Key Information"},                // C031
    {40014, "Encryption Service Information"},            // C032
    {40015, "Security Value"},                            // C033
    {40016, "Computation Methods"},                       // C034
    {40017, "Provider Specialty Information"},            // C035
    {40018, "Index Identification"},                      // C036
    {40019, "Tax Field Identification"},                  // C037
    {40020, "Reference Identifier"},                      // C040
    {40021, "Composite Date"},                            // C041
    {40022, "Adjustment Identifier"},                     // C042
    {40023, "Health Care Claim Status"},                  // C043
    {40024, "Conditions Indicated"},                      // C045
    {40025, "Composite Qualifier Identifier"},            // C046
    {40026, "Composite Type of Real Estate Asset Cod"},   // C047
    {40027, "Composite Use of Proceeds"},                 // C048
    {40028, "Certificate Look-up Information"},           // C050
    {40029, "Medicare Status Code"},                      // C052
    {40030, "Standards Information"},                     // C053
    {40031, "Tax Service Non-payment Exception Code"},    // C055
    {40032, "Composite Race or Ethnicity Information"},   // C056
    // X12 transaction sets
    {45001, "Insurance Plan Description"},                                        // 100
    {45005, "Air Shipment Information "},                                         // 104
    {45029, "Product Service Notification "},                                     // 143
    {45032, "Response to Request for Student Educational Record (Transcript) "},  // 147
    {45044, "Train Sheet"},                                                       // 161
    {45061, "Real Estate Settlement Information"},                                // 199
    {45063, "Mortgage Credit Report"},                                            // 200
    {45101, "Individual Life, Annuity and Disability Application"},               // 267
    {45112, "Commercial Vehicle Safety and Credentials Information Exchange"},    // 285
    {45116, "Reservation (Booking Request) (Ocean) "},                            // 300
    {45120, "U.S. Customs Manifest "},                                            // 309
    {45149, "Shipper's Car Order "},                                              // 422
    {45197, "Invoice "},                                                          // 810
    {45234, "Purchase Order "},                                                   // 850
    {45240, "Ship Notice/Manifest "},                                             // 856
    {45249, "Purchase Order Change Acknowledgment/Request - Seller Initiated "},  // 865
    {45287, "Functional Group Totals "},                                          // 980
    {45289, "File Transfer "},                                                    // 996
    {45290, "Functional Acknowledgment "},                                        // 997
    {45291, "Set Cancellation "},                                                 // 998
};

// Tells whether every id is greater than the one before it. Comparing neighbours is enough,
// because if each row is below the next, the whole table is in order. Being constexpr, it can run
// inside the static_assert below and costs nothing when the program runs. It looks at ids only:
// texts may repeat, as "Percent" does under 30275, 30417 and 30820, so a text cannot serve as a
// key to its row.
constexpr bool RowsRise() {
  // Starts at 1 because each step looks back at row i - 1. For the first pair, 10001 >= 10003 is
  // false and the loop goes on. The comparison is >= and not >, so two rows with the same id fail
  // as well. A duplicate would do no harm to the order, but the search stops at the first of equal
  // ids, and the second text could never be reached.
  for (size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  // Reached only when no neighbouring pair was out of order. A table of a single row would get
  // here without any comparison and count as rising.
  return true;
}
// Stops the build when a row is out of place. The binary search in LoadDictionaryString relies on
// this order: in an unsorted table it could pass over a row that is there. Nothing would fail
// visibly then, because the lookup would go on to the installed directory or return an empty
// string, as it does for an id that has no row. Keep this check if the table is ever split or
// generated.
static_assert(RowsRise(), "string rows must rise by id");

}  // namespace

// A view of the table itself, not a copy. The rows are constants that last as long as the program,
// so the span may be kept, and its elements cannot be written. It holds the built-in rows alone:
// names from the installed directory are not in it, so an EDIFACT id that is missing here may
// still get a name from LoadDictionaryString. Callers may count on the rows being in rising order
// of id.
std::span<const DictionaryString> BuiltInDictionaryStrings() { return kRows; }

// A built-in row wins over a directory name with the same id, because the table is searched first
// and a hit returns at once. So 25090 gives "Invoice message" whatever the installed directory
// says. The result is the caller's own string. Texts come back exactly as stored, without
// trimming: 45197 gives "Invoice " with its closing blank, which matters to code that compares
// names or joins them to other text.
std::string LoadDictionaryString(uint32_t id) {
  // Finds the first row whose id is not below the one asked for, which need not be an equal one.
  // Asked for 10008 it stops at that row, "Date". Asked for 10005 it passes 10001 and 10003 and
  // stops at 10008 too. Asked for an id above the last row, 45291, it gives the end of the table.
  // The comparison takes the row first and the number second, the order in which lower_bound calls
  // it.
  const auto* row = std::lower_bound(std::begin(kRows), std::end(kRows), id,
                                     [](const DictionaryString& r, uint32_t value) { return r.id < value; });
  // Both tests are needed, and in this order. The end of the table is no row, so its id must not
  // be read; an id such as 50000 stops at the first test. The second test turns away a near miss:
  // for 10005 the search stands on 10008, and without the comparison the caller would get "Date"
  // for an id that has no row.
  if (row != std::end(kRows) && row->id == id) return row->text;
  // Only ids without a built-in row come this far. Both ends of the range belong to it. Outside
  // the range the directory is not asked at all, so looking up such an id does not touch the
  // installed names. The bounds have to agree with the ids under which the directory files its
  // names; an id left out by them would come back empty even if the directory had a name for it.
  if (id >= kEdifactElementFirstId && id <= kEdifactLastId) {
    // Find answers with a pointer, null when the directory has no such name, and the pointer lives
    // only inside this test. The name is copied into the result, so the caller holds nothing that
    // belongs to the directory. The directory is reached through the same function that the
    // CEdifactDictionary constructor calls, so a lookup works whether or not a dictionary was made
    // before.
    if (const std::string* name = InstalledUntdidNames().Find(id)) return *name;
  }
  // Reached by an id outside the EDIFACT range and by one inside it that the directory does not
  // know. No error is raised, so an empty string is the caller's only sign that there is no name.
  // It cannot be mistaken for a built-in text, as no row in the table has an empty one.
  return {};
}

}  // namespace tolvex::editor
