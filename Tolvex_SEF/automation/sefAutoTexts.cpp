// Facades of the text sections, the value lists, the value references, the
// object variables, the private blocks and the .INI, .STD, .VER and error
// records.
#include "Tolvex_SEF/automation/sefAuto.h"
#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/model/oIni.h"
#include "Tolvex_SEF/model/oPrivate.h"
#include "Tolvex_SEF/model/oStd.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/oValList.h"
#include "Tolvex_SEF/model/oVer.h"
#include "Tolvex_SEF/model/sets/oObjVar.h"
#include "Tolvex_SEF/model/sets/oValRef.h"

// The dispatch tables are written with member macros that a formatter
// cannot read; they keep their hand layout.
// clang-format off

namespace tolvex::sef {

using ole::DispatchMap;
using ole::DispatchMapBuilder;
using ole::SCode;

// ---- the four text tables: Count, GetTextObject, GetTextObjectByNum, Save ----

#define TOLVEX_SEF_TEXT_TABLE_MAP(Table, Record, IidText)                                                                     \
  const DispatchMap& Table::Map() {                                                                                           \
    using Self = Table;                                                                                                       \
    static const DispatchMap map = DispatchMapBuilder<Self>({Iid(IidText)})                                                   \
        TOLVEX_FACADE_GET("Count", int32_t, m->Count())                                                                       \
        TOLVEX_FACADE_METHOD("GetTextObject", TOLVEX_FACADE_OBJ, (const std::string& key),                                    \
                   HandOut<Record>(m->GetTextObject(key)))                                                                    \
        TOLVEX_FACADE_METHOD("GetTextObjectByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<Record>(m->GetTextObjectByNum(n))) \
        TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))                                       \
        .Build();                                                                                                             \
    return map;                                                                                                               \
  }

// Each line expands to a complete Map() definition, so no semicolon follows. The tables differ in
// three things: the table class, the record class handed out and the interface id. Changing a row
// in the macro therefore changes four interfaces at once. Both lookups of a table return the same
// record class, which must have its own Map() below.
TOLVEX_SEF_TEXT_TABLE_MAP(CsefTextSetsTable, CsefTextSets, "{C3FC99D4-F444-475A-8516-25FAAC1918A2}")
TOLVEX_SEF_TEXT_TABLE_MAP(CsefTextSegsTable, CsefTextSegs, "{B7269525-4FEC-48E1-B79A-8D57A0ECCB17}")
TOLVEX_SEF_TEXT_TABLE_MAP(CsefTextElmsTable, CsefTextElms, "{8207A033-8262-4B3F-83A4-43DE277CC889}")
TOLVEX_SEF_TEXT_TABLE_MAP(CsefTextComsTable, CsefTextComs, "{A00696C6-30DD-451D-9D5C-1FF963534952}")
#undef TOLVEX_SEF_TEXT_TABLE_MAP

// ---- text records ----

#define SEF_TEXT_OWNER(name) TOLVEX_FACADE_PROP(name, std::string, m->GetOwnerId(), m->SetOwnerId(v))
#define SEF_TEXT_KIND TOLVEX_FACADE_PROP("DescriptionType", std::string, m->GetDescriptionType(), m->SetDescriptionType(v))
#define SEF_TEXT_TEXT TOLVEX_FACADE_PROP("Text", std::string, m->GetText(), m->SetText(v))
#define SEF_TEXT_FLAG(name, reader) TOLVEX_FACADE_GET(name, bool, m->reader() != 0)

const DispatchMap& CsefTextSets::Map() {
  using Self = CsefTextSets;
  // The SEF_TEXT_ macros keep the rows shared by the four record classes alike: the owner id
  // appears under a different name in each, but calls GetOwnerId and SetOwnerId in all of them.
  // The flags are read-only and become true for any nonzero answer. Text takes no parameter here,
  // unlike Text on a transaction set, because a record holds one text and its kind is a separate
  // property, DescriptionType.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{0684CB6F-DFC2-4E95-A599-1A1EC4698AC6}")})
      SEF_TEXT_OWNER("TransactionSetId")                                  // 1
      SEF_TEXT_KIND                                                       // 2
      SEF_TEXT_FLAG("IsTransactionSetText", IsTransactionSetText)         // 3
      SEF_TEXT_FLAG("IsSegmentText", IsSegmentText)                       // 4
      SEF_TEXT_FLAG("IsElementText", IsElementText)                       // 5
      SEF_TEXT_FLAG("IsCompositeText", IsCompositeText)                   // 6
      SEF_TEXT_FLAG("IsSubElementText", IsSubElementText)                 // 7
      SEF_TEXT_FLAG("IsCodeInElementText", IsCodeInElementText)           // 8
      SEF_TEXT_FLAG("IsCodeInSubElementText", IsCodeInSubElementText)     // 9
      SEF_TEXT_TEXT                                                       // 10
      .Build();
  return map;
}

// A segment text cannot belong to a whole transaction set, so IsTransactionSetText has no row.
// That moves the later rows up by one compared with CsefTextSets: IsSegmentText is 3 instead of 4,
// and Text is 9 instead of 10.
const DispatchMap& CsefTextSegs::Map() {
  using Self = CsefTextSegs;
  // SegmentId reads and writes the same owner id that CsefTextSets shows as TransactionSetId. When
  // a flag is added, compare both classes, since they share readers but not row numbers.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{4C6BB742-2CCC-422B-8EA5-BB46AC6BD0CB}")})
      SEF_TEXT_OWNER("SegmentId")                                         // 1
      SEF_TEXT_KIND                                                       // 2
      SEF_TEXT_FLAG("IsSegmentText", IsSegmentText)                       // 3
      SEF_TEXT_FLAG("IsElementText", IsElementText)                       // 4
      SEF_TEXT_FLAG("IsCompositeText", IsCompositeText)                   // 5
      SEF_TEXT_FLAG("IsSubElementText", IsSubElementText)                 // 6
      SEF_TEXT_FLAG("IsCodeInElementText", IsCodeInElementText)           // 7
      SEF_TEXT_FLAG("IsCodeInSubElementText", IsCodeInSubElementText)     // 8
      SEF_TEXT_TEXT                                                       // 9
      .Build();
  return map;
}

// IsCodeInElementText of element and composite texts reads the record's
// code-in-sub-element flag.
const DispatchMap& CsefTextElms::Map() {
  using Self = CsefTextElms;
  // SEF_TEXT_FLAG takes the client's name first and the model's reader second. They are equal in
  // most rows, but row 4 needs them to differ: a record whose IsCodeInSubElementText answers 1
  // gives true for IsCodeInElementText here. Making the two arguments match would change what
  // clients read.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{0C33B652-D7B7-4342-BEF7-D0991283058B}")})
      SEF_TEXT_OWNER("ElementId")                                         // 1
      SEF_TEXT_KIND                                                       // 2
      SEF_TEXT_FLAG("IsElementText", IsElementText)                       // 3
      SEF_TEXT_FLAG("IsCodeInElementText", IsCodeInSubElementText)        // 4
      SEF_TEXT_TEXT                                                       // 5
      .Build();
  return map;
}

// DescriptionType is row 1 and CompositeId row 2, the reverse of the other three record classes,
// where the owner comes first. Do not reorder them for uniformity: the numbers would then change
// for this interface.
const DispatchMap& CsefTextComs::Map() {
  using Self = CsefTextComs;
  // Row 5 crosses name and reader in the same way as in CsefTextElms, while IsSubElementText,
  // absent there, has its own row because a composite has parts that can carry a text.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{7BEB22A7-6F0D-46B2-BD6F-F142EC2E969A}")})
      SEF_TEXT_KIND                                                       // 1
      SEF_TEXT_OWNER("CompositeId")                                       // 2
      SEF_TEXT_FLAG("IsCompositeText", IsCompositeText)                   // 3
      SEF_TEXT_FLAG("IsSubElementText", IsSubElementText)                 // 4
      SEF_TEXT_FLAG("IsCodeInElementText", IsCodeInSubElementText)        // 5
      SEF_TEXT_TEXT                                                       // 6
      .Build();
  return map;
}

#undef SEF_TEXT_OWNER
#undef SEF_TEXT_KIND
#undef SEF_TEXT_TEXT
#undef SEF_TEXT_FLAG

// ---- value lists ----

const DispatchMap& CsefValListsTable::Map() {
  using Self = CsefValListsTable;
  // GetValList finds a list by name and GetValListByNum by number, and both wrap the result in a
  // CsefValList. The number is passed on as given, so its base and range are the model's to
  // decide. Save returns the model's int32_t as it is.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{ADF82521-F280-46DA-A354-F9277B7B03F3}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())                                                            // 1
      TOLVEX_FACADE_METHOD("GetValList", TOLVEX_FACADE_OBJ, (const std::string& name), HandOut<CsefValList>(m->GetValList(name)))  // 2
      TOLVEX_FACADE_METHOD("GetValListByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefValList>(m->GetValListByNum(n)))  // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))                            // 4
      .Build();
  return map;
}

// The list itself is reached through Count and the indexed property ListValue. No row adds or
// removes a value, so through this interface a client can read and put values by number but has no
// separate call to change the length.
const DispatchMap& CsefValList::Map() {
  using Self = CsefValList;
  // ListValue carries its index as a property parameter, so get and put receive the same n. A put
  // of "AB" at 3 runs SetValueByNum(3, "AB"), and the following get at 3 runs GetValueByNum(3).
  // What happens for an n outside the list is decided in those two methods.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{0C21F55C-1856-4045-838D-056D5588C7CF}")})
      TOLVEX_FACADE_PROP("VariableName", std::string, m->GetName(), m->SetName(v))                     // 1
      TOLVEX_FACADE_PROP("VariableDescription", std::string, m->GetDescription(), m->SetDescription(v))  // 2
      TOLVEX_FACADE_GET("Count", int32_t, m->GetValueCount())                                          // 3
      TOLVEX_FACADE_PROPP("ListValue", std::string, (int32_t n), m->GetValueByNum(n), m->SetValueByNum(n, v))  // 4
      .Build();
  return map;
}

// ---- value references and object variables ----

const DispatchMap& CsefValRefsTable::Map() {
  using Self = CsefValRefsTable;
  // GetValRef delivers its result through an output pointer, but the macro needs a single
  // expression as the body. A lambda written in place and called at once by the trailing () gives
  // that expression. Capturing by reference is sound because the call ends before key and m go out
  // of scope.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{0E6EE4F1-C955-41CB-991B-A1E256D6C3A5}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())  // 1
      TOLVEX_FACADE_METHOD("GetValRef", TOLVEX_FACADE_OBJ, (const std::string& key), [&] {
        // Starts as null so that a key without a match leaves a defined value for HandOut.
        CoValRef* found = nullptr;
        // Any return value is ignored; whether found was filled is the sole sign of a match.
        m->GetValRef(key, &found);
        // Wraps the found reference, or passes the null on when the key matched nothing, so both
        // outcomes take the same path as in GetValRefByNum.
        return HandOut<CsefValRef>(found);
      }())                                                                                      // 2
      TOLVEX_FACADE_METHOD("GetValRefByNum", TOLVEX_FACADE_OBJ, (int32_t n), HandOut<CsefValRef>(m->GetValRefByNum(n)))  // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))                     // 4
      .Build();
  return map;
}

// The table finds a reference by a key, while the record shows an OrdinalPath and a Value, both
// writable. The puts go straight to the model record; this facade does not tell the table about a
// changed path.
const DispatchMap& CsefValRef::Map() {
  using Self = CsefValRef;
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{BC97B2B1-0CDE-44A4-99C3-64152A9F920E}")})
      TOLVEX_FACADE_PROP("OrdinalPath", std::string, m->GetOrdinalPath(), m->SetOrdinalPath(v))  // 1
      TOLVEX_FACADE_PROP("Value", std::string, m->GetValue(), m->SetValue(v))                    // 2
      .Build();
  return map;
}

// Has the same four-row shape as the value reference table, but GetObjectVariable returns its
// pointer directly, so the row needs no lambda around an output argument.
const DispatchMap& CsefObjVarsTable::Map() {
  using Self = CsefObjVarsTable;
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{715D1188-8D6F-421A-9EA9-A9B9421CFE6B}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->Count())  // 1
      TOLVEX_FACADE_METHOD("GetObjectVariable", TOLVEX_FACADE_OBJ, (const std::string& name),
                 HandOut<CsefObjVar>(m->GetObjectVariable(name)))  // 2
      TOLVEX_FACADE_METHOD("GetObjectVariableByNum", TOLVEX_FACADE_OBJ, (int32_t n),
                 HandOut<CsefObjVar>(m->GetObjectVariableByNum(n)))  // 3
      TOLVEX_FACADE_METHOD("Save", int32_t, (const std::string& file), m->Save(file))  // 4
      .Build();
  return map;
}

// Adds Variable between the two properties that CsefValRef also has. Value is therefore row 3 here
// and row 2 there, so code that addresses members by number cannot treat the two records alike.
const DispatchMap& CsefObjVar::Map() {
  using Self = CsefObjVar;
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{67EB53F9-CF9B-46EA-AF5A-E1D6CE16E3CF}")})
      TOLVEX_FACADE_PROP("OrdinalPath", std::string, m->GetOrdinalPath(), m->SetOrdinalPath(v))  // 1
      TOLVEX_FACADE_PROP("Variable", std::string, m->GetVariable(), m->SetVariable(v))           // 2
      TOLVEX_FACADE_PROP("Value", std::string, m->GetValue(), m->SetValue(v))                    // 3
      .Build();
  return map;
}

// ---- private blocks ----

const DispatchMap& CsefPrivate::Map() {
  using Self = CsefPrivate;
  // Items are reached in two ways: PrivateItem by field name, for get and put, and the ByNum
  // methods by number, which together give the field and value of one item. RemovePrivateItemByNum
  // passes its result through Sc to return an SCode, unlike the Save rows of the tables, which
  // return a plain number. Count asks the model on every get and is not cached in the facade, so
  // read it again after a removal.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{B6DF5699-CAFE-4C14-84B9-DB94B7C102BD}")})
      TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                                        // 1
      TOLVEX_FACADE_METHOD("GetPrivateValueByNum", std::string, (int32_t n), m->GetPrivateValueByNum(n))        // 2
      TOLVEX_FACADE_METHOD("GetPrivateFieldByNum", std::string, (int32_t n), m->GetPrivateFieldByNum(n))        // 3
      TOLVEX_FACADE_PROPP("PrivateItem", std::string, (const std::string& field), m->GetPrivateItem(field),
                m->SetPrivateItem(field, v))                                                          // 4
      TOLVEX_FACADE_METHOD("RemovePrivateItemByNum", SCode, (int32_t n), Sc(m->RemovePrivateItemByNum(n)))      // 5
      .Build();
  return map;
}

// ---- .INI, .STD, .VER and error records (no factory; nothing hands them out) ----

const DispatchMap& CsefINI::Map() {
  using Self = CsefINI;
  // The names shown to clients differ from the model's in one place: Implementation reads and
  // writes the implementation name. The five rows are plain text in both directions, with no
  // conversion, so any check of a value happens in the model's setters.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{A18CC041-902C-457C-9985-330FDDC38C13}")})
      TOLVEX_FACADE_PROP("Implementation", std::string, m->GetImplementationName(), m->SetImplementationName(v))            // 1
      TOLVEX_FACADE_PROP("FunctionalGroupVersion", std::string, m->GetFunctionalGroupVersion(), m->SetFunctionalGroupVersion(v))  // 2
      TOLVEX_FACADE_PROP("AgencyCode", std::string, m->GetAgencyCode(), m->SetAgencyCode(v))                                // 3
      TOLVEX_FACADE_PROP("Standard", std::string, m->GetStandard(), m->SetStandard(v))                                      // 4
      TOLVEX_FACADE_PROP("Description", std::string, m->GetDescription(), m->SetDescription(v))                             // 5
      .Build();
  return map;
}

const DispatchMap& CsefSTD::Map() {
  using Self = CsefSTD;
  // These flags are int32_t and writable, unlike the text record flags, which are read-only and
  // reduced to bool. A put of 2 reaches the setter as 2, so a value other than 0 or 1 is not
  // folded to true on the way.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{E5B74227-C0A8-4A9E-821E-24B2F36D2243}")})
      TOLVEX_FACADE_PROP("LoopSequenceFlag", int32_t, m->GetLoopSequenceFlag(), m->SetLoopSequenceFlag(v))            // 1
      TOLVEX_FACADE_PROP("RepeatingElementsFlag", int32_t, m->GetRepeatingElementsFlag(), m->SetRepeatingElementsFlag(v))  // 2
      TOLVEX_FACADE_PROP("FixedLengthFlag", int32_t, m->GetFixedLengthFlag(), m->SetFixedLengthFlag(v))               // 3
      .Build();
  return map;
}

const DispatchMap& CsefVER::Map() {
  using Self = CsefVER;
  // One property is still a full interface with its own id; the chain has to end in Build() just
  // like the longer ones, because that call produces the map.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{3009BDD5-6C6A-4D76-A7B9-FDD0BAC728CD}")})
      TOLVEX_FACADE_PROP("Version", std::string, m->GetVersion(), m->SetVersion(v))  // 1
      .Build();
  return map;
}

// The error record is read-only to clients: its three rows are gets without a put.
const DispatchMap& CSefError::Map() {
  using Self = CSefError;
  // Reads the data members code, message and section directly, where the other maps in this group
  // call getters. Renaming one of these fields in the model therefore breaks this map at compile
  // time, while the quoted names that clients use stay as they are.
  static const DispatchMap map = DispatchMapBuilder<Self>({Iid("{CDBE53D1-5A77-11D2-A90E-000000000000}")})
      TOLVEX_FACADE_GET("Code", int32_t, m->code)          // 1
      TOLVEX_FACADE_GET("Message", std::string, m->message)  // 2
      TOLVEX_FACADE_GET("Section", std::string, m->section)  // 3
      .Build();
  return map;
}

}  // namespace tolvex::sef
// clang-format on
