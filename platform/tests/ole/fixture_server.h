#pragma once
// Identifiers and dispatch ids of the test server (shared by the server and
// the client test; the client does not link the server).
#include "platform/ole/guid.h"

namespace fixture {

inline constexpr tolvex::ole::Guid kCalculatorClsid = tolvex::ole::MakeGuid("{3E5C1A70-7D2B-4C61-9E10-5A1F0C0DE001}");
inline constexpr tolvex::ole::Guid kCalculatorIid = tolvex::ole::MakeGuid("{3E5C1A70-7D2B-4C61-9E10-5A1F0C0DE011}");
inline constexpr tolvex::ole::Guid kEventsIid = tolvex::ole::MakeGuid("{3E5C1A70-7D2B-4C61-9E10-5A1F0C0DE0E1}");
inline constexpr tolvex::ole::Guid kItemClsid = tolvex::ole::MakeGuid("{3E5C1A70-7D2B-4C61-9E10-5A1F0C0DE002}");
inline constexpr tolvex::ole::Guid kItemIid = tolvex::ole::MakeGuid("{3E5C1A70-7D2B-4C61-9E10-5A1F0C0DE012}");

inline constexpr const char* kCalculatorProgId = "TolvexTest.Calculator";
inline constexpr const char* kItemProgId = "TolvexTest.Item";

// Calculator members (1-based positions).
enum CalculatorId {
  kAdd = 1,          // method (long, long) -> long
  kName = 2,         // property get/put BSTR
  kCell = 3,         // indexed property (short index) -> long, put (short index, long value)
  kFail = 4,         // method (long code, BSTR text): raises a dispatch exception
  kPing = 5,         // method (long n) -> long: fires Pinged(n, "ping"), then Counted(n); returns sinks called
  kGetItem = 6,      // method (BSTR name) -> object (a TolvexTest.Item)
  kVersion = 7,      // property get only, BSTR
  kLiveObjects = 8,  // property get only, long: objects of this module alive
};
// Item members
enum ItemId { kItemName = 1 };
// Events
enum EventId { kPinged = 1, kCounted = 2 };

}  // namespace fixture
