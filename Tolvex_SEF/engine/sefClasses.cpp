/*
 * Holds the fixed table that ties each automation class name of the engine server to its ProgID,
 * class id and interface id, and hands it out in three ways. SefClasses gives a view of the whole
 * table, FindSefClass picks one row by class name, and SefServerKeys bundles the same table with
 * the type library and the event interface for registration. Since all three read one constant
 * array, a class added there reaches lookup and registration together. Nothing here changes at run
 * time, so the functions need no order of calls.
 */
#include "Tolvex_SEF/engine/sefClasses.h"

#include "Tolvex_SEF/engine/sefEngine.h"

namespace tolvex::sef {

namespace {

using ole::Guid;
using ole::MakeGuid;

// Each row holds class name, ProgID, class id and interface id in that order. Both ids have the
// same type, so swapping them still compiles. Clients know the ids and ProgIDs, which must stay as
// they are, down to the mix of Tolvex and TOLVEX. The engine row takes its values from shared
// constants: kEngineIid is also the id the engine's dispatch map is built with, so the two can't
// drift apart. The last four rows carry just a name and an interface id.
constexpr SefClassInfo kClasses[] = {
    // constant-initialized: read by static initialisers
    {"CsefEngine", kEngineProgId, kEngineClsid, kEngineIid},
    {"CsefCodeTable", "Tolvex.sefCodeTable", MakeGuid("{9B02223B-F248-4931-B222-F00F13131F84}"),
     MakeGuid("{EC3025A7-DC02-11D3-A1FC-DB03111ADF44}")},
    {"CSefCode", "Tolvex.sefCode", MakeGuid("{095565E0-B0E4-11D3-AEC5-00400528C91D}"),
     MakeGuid("{835DFD84-5294-11D2-A901-000000000000}")},
    {"CSefCodeImplement", "Tolvex.sefCodeImplement", MakeGuid("{A902DA91-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{3C1632A3-1942-11D3-AEC5-00400528C91D}")},
    {"CSefCodeImpUse", "Tolvex.sefCodeImpUse", MakeGuid("{A902DA93-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{3C1632A2-1942-11D3-AEC5-00400528C91D}")},
    {"CSefCodePart", "Tolvex.sefCodePart", MakeGuid("{A902DA92-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{3C1632A4-1942-11D3-AEC5-00400528C91D}")},
    {"CSefCodeValue", "Tolvex.sefCodeValue", MakeGuid("{A902DA94-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{3C1632A5-1942-11D3-AEC5-00400528C91D}")},
    {"CsefSegCode", "Tolvex.sefSegCode", MakeGuid("{8E237FBE-AC72-4B26-B515-6E1CDEE2A93A}"),
     MakeGuid("{E13CF61F-3F1A-4842-BABE-FC6620B2960C}")},
    {"CsefSegCodeImplement", "Tolvex.sefSegCodeImplement", MakeGuid("{A9F552C7-D32B-4635-ACEF-F459769D2347}"),
     MakeGuid("{681ED95F-84BE-41FA-B8A2-35D36122D4BE}")},
    {"CsefSegCodePart", "Tolvex.sefSegCodePart", MakeGuid("{F1E5DBC3-7497-4A6B-9F9A-A7FADE19735B}"),
     MakeGuid("{71066D76-6181-4DA0-B04B-EED929298A03}")},
    {"CsefSegCodeValue", "Tolvex.sefSegCodeValue", MakeGuid("{BC2B1A66-A639-4B74-9F5A-4E09F52ADCE8}"),
     MakeGuid("{B463687E-C2A5-4885-A7E1-2253A9A01EEA}")},
    {"CsefSetsCode", "Tolvex.sefSetsCode", MakeGuid("{1C310D8A-52F6-49FB-9C4A-BB6D9DC6E502}"),
     MakeGuid("{366E55B1-329F-4A71-A63B-47E836DDBBFB}")},
    {"CsefSetsCodeImplement", "Tolvex.sefSetsCodeImplement", MakeGuid("{B9647B63-2EE0-4A2B-A283-F26A8BA84538}"),
     MakeGuid("{30ACD66E-5C9C-4035-80EF-2E5627990497}")},
    {"CsefSetsCodePart", "Tolvex.sefSetsCodePart", MakeGuid("{6E3DF992-EE38-4B72-9412-D5DE1446E174}"),
     MakeGuid("{5451C25F-C354-4C36-A2F8-773C8BB7927C}")},
    {"CsefSetsCodeValue", "Tolvex.sefSetsCodeValue", MakeGuid("{025462DE-D2ED-4F67-8A80-882010A9C4B6}"),
     MakeGuid("{4B8AF54B-A999-4699-9041-6ACBF00162E1}")},
    {"CsefElementTable", "Tolvex.sefElementTable", MakeGuid("{843CF81D-9035-4DA1-9108-35501F31068B}"),
     MakeGuid("{D9BD1A64-DA89-11D3-A1FC-9B2F38280944}")},
    {"CSefElement", "Tolvex.sefElement", MakeGuid("{7CF15D60-B0AD-11D3-AEC5-00400528C91D}"),
     MakeGuid("{031D65E7-B0AF-11D3-AEC5-00400528C91D}")},
    {"CsefCompositeTable", "Tolvex.sefCompositeTable", MakeGuid("{4EC54AE8-4178-4309-9EB5-EEA04B47E849}"),
     MakeGuid("{D9BD1A61-DA89-11D3-A1FC-9B2F38280944}")},
    {"CsefComposite", "Tolvex.sefComposite", MakeGuid("{031D65E6-B0AF-11D3-AEC5-00400528C91D}"),
     MakeGuid("{00B2ED60-B0E2-11D3-AEC5-00400528C91D}")},
    {"CsefComElement", "Tolvex.sefComElement", MakeGuid("{49EB1CAA-D3A8-457B-AE20-EB8945308505}"),
     MakeGuid("{2AEB91CB-B9A5-4FD9-804E-7C2615AF8209}")},
    {"CsefSegmentTable", "TOLVEX.sefSegmentTable", MakeGuid("{6EDA3AF5-1F05-42E8-A853-475F419B96C2}"),
     MakeGuid("{EC3025A1-DC02-11D3-A1FC-DB03111ADF44}")},
    {"CSefSegment", "Tolvex.sefSegment", MakeGuid("{031D65E0-B0AF-11D3-AEC5-00400528C91D}"),
     MakeGuid("{031D65EA-B0AF-11D3-AEC5-00400528C91D}")},
    {"CSefSegElement", "Tolvex.sefSegElement", MakeGuid("{031D65E5-B0AF-11D3-AEC5-00400528C91D}"),
     MakeGuid("{031D65E9-B0AF-11D3-AEC5-00400528C91D}")},
    {"CsefSegComposite", "Tolvex.sefSegComposite", MakeGuid("{21320964-1D89-4C79-9578-7174E944CE4F}"),
     MakeGuid("{DEFB5E2E-8F4B-4DDD-AAED-0A3AEAB4534B}")},
    {"CSefSegMasks", "Tolvex.sefSegMasks", MakeGuid("{A902DA96-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{CDBE53D8-5A77-11D2-A90E-000000000000}")},
    {"CSefSegMask", "Tolvex.sefSegMask", MakeGuid("{A902DA95-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{CDBE53D4-5A77-11D2-A90E-000000000000}")},
    {"CSefSegRelations", "Tolvex.sefSegRelations", MakeGuid("{A902DA98-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{F652BCC5-5ABA-11D2-AEC5-00400528C91D}")},
    {"CSefSegRelation", "Tolvex.sefSegRelation", MakeGuid("{A902DA97-B1DC-11D3-9B74-000000000000}"),
     MakeGuid("{F652BCC1-5ABA-11D2-AEC5-00400528C91D}")},
    {"CsefSemRefsTable", "TOLVEX.sefSemRefsTable", MakeGuid("{18061602-458E-423E-BAF1-2E30837CADB6}"),
     MakeGuid("{22F13A53-B0B3-4DA7-8CC9-4EBD21CC4376}")},
    {"CsefSemRef", "TOLVEX.sefSemRef", MakeGuid("{6BB6E115-6F67-49EA-B485-347A6E7193D2}"),
     MakeGuid("{7AAA4D4E-BB55-4FDD-80AA-FD8855C8770D}")},
    {"CsefSemanticRule", "Tolvex.sefSemanticRule", MakeGuid("{38834ED4-E19F-49CB-943A-A999F59942FE}"),
     MakeGuid("{D0CB91F8-B062-45E4-9DCA-547646030605}")},
    {"CsefTransactionsetTable", "TOLVEX.sefTransactionsetTable", MakeGuid("{2CE9A138-94A1-49D2-AD5B-F83252B0BA19}"),
     MakeGuid("{EC3025A4-DC02-11D3-A1FC-DB03111ADF44}")},
    {"CSefSets", "Tolvex.sefSets", MakeGuid("{D125E240-B966-11D3-99C7-009000006682}"),
     MakeGuid("{C9E456A1-F2BA-11D3-A1FE-D54FC85F0246}")},
    {"CsefSetsSegment", "Tolvex.sefSetsSegment", MakeGuid("{45E9E494-DF46-11D2-A98D-000000000000}"),
     MakeGuid("{45E9E493-DF46-11D2-A98D-000000000000}")},
    {"CsefSetsSegElement", "Tolvex.sefSetsSegElement", MakeGuid("{87A34183-A4FE-4A82-9885-CBA33148147D}"),
     MakeGuid("{3ADD6F73-7B48-4DF4-B9B0-EF1969823E43}")},
    {"CsefSetsComposite", "Tolvex.sefSetsComposite", MakeGuid("{D3611EBC-B05A-44F8-9B31-818315C2631D}"),
     MakeGuid("{ED448859-412C-4562-BEFD-6D1E77EE97D8}")},
    {"CsefTextSetsTable", "TOLVEX.sefTextSetsTable", MakeGuid("{FDB923F9-B296-429B-96E5-6E7DB9919F03}"),
     MakeGuid("{C3FC99D4-F444-475A-8516-25FAAC1918A2}")},
    {"CsefTextSets", "TOLVEX.sefTextSets", MakeGuid("{6E8A1CFA-2B3A-426B-8D84-9EB6AC4CDB41}"),
     MakeGuid("{0684CB6F-DFC2-4E95-A599-1A1EC4698AC6}")},
    {"CsefTextSegsTable", "TOLVEX.sefTextSegsTable", MakeGuid("{CD2C9B74-702D-4C8C-8971-54237D924B8C}"),
     MakeGuid("{B7269525-4FEC-48E1-B79A-8D57A0ECCB17}")},
    {"CsefTextSegs", "TOLVEX.sefTextSegs", MakeGuid("{C0812377-2B9D-4B80-86C1-13314C68C8A8}"),
     MakeGuid("{4C6BB742-2CCC-422B-8EA5-BB46AC6BD0CB}")},
    {"CsefTextElmsTable", "TOLVEX.sefTextElmsTable", MakeGuid("{E8244511-E155-4830-BEF5-7396BC94269D}"),
     MakeGuid("{8207A033-8262-4B3F-83A4-43DE277CC889}")},
    {"CsefTextElms", "TOLVEX.sefTextElms", MakeGuid("{116CB06A-186C-486D-9BD9-6357882192BB}"),
     MakeGuid("{0C33B652-D7B7-4342-BEF7-D0991283058B}")},
    {"CsefTextComsTable", "TOLVEX.sefTextComsTable", MakeGuid("{B1F96CA7-E25B-4AAC-8C10-116FCE5AD089}"),
     MakeGuid("{A00696C6-30DD-451D-9D5C-1FF963534952}")},
    {"CsefTextComs", "TOLVEX.sefTextComs", MakeGuid("{9A365BF0-6C8E-4CAD-B71B-57345D37B072}"),
     MakeGuid("{7BEB22A7-6F0D-46B2-BD6F-F142EC2E969A}")},
    {"CsefValListsTable", "TOLVEX.sefValListsTable", MakeGuid("{EEA33CCA-56B2-431C-944C-434C95057A09}"),
     MakeGuid("{ADF82521-F280-46DA-A354-F9277B7B03F3}")},
    {"CsefValList", "TOLVEX.sefValList", MakeGuid("{4B308E28-9A66-4347-908E-E4342CCEFA67}"),
     MakeGuid("{0C21F55C-1856-4045-838D-056D5588C7CF}")},
    {"CsefValRefsTable", "TOLVEX.sefValRefsTable", MakeGuid("{B0343441-04F5-48CB-BF44-2FA2CF8F7893}"),
     MakeGuid("{0E6EE4F1-C955-41CB-991B-A1E256D6C3A5}")},
    {"CsefValRef", "TOLVEX.sefValRef", MakeGuid("{9CCDAB4D-9712-4A90-A04E-DAA82C417AE8}"),
     MakeGuid("{BC97B2B1-0CDE-44A4-99C3-64152A9F920E}")},
    {"CsefObjVarsTable", "TOLVEX.sefObjVarsTable", MakeGuid("{16B86C39-D9C9-421C-A6BA-D5371D2EF74A}"),
     MakeGuid("{715D1188-8D6F-421A-9EA9-A9B9421CFE6B}")},
    {"CsefObjVar", "TOLVEX.sefObjVar", MakeGuid("{F10F1690-EDAF-4E65-AC96-D12758C73C10}"),
     MakeGuid("{67EB53F9-CF9B-46EA-AF5A-E1D6CE16E3CF}")},
    {"CsefPrivate", "TOLVEX.sefPrivate", MakeGuid("{5BC7C4B1-3C11-4E07-9757-B86793BBFE08}"),
     MakeGuid("{B6DF5699-CAFE-4C14-84B9-DB94B7C102BD}")},
    {"CsefINI", "", Guid{}, MakeGuid("{A18CC041-902C-457C-9985-330FDDC38C13}")},
    {"CsefSTD", "", Guid{}, MakeGuid("{E5B74227-C0A8-4A9E-821E-24B2F36D2243}")},
    {"CsefVER", "", Guid{}, MakeGuid("{3009BDD5-6C6A-4D76-A7B9-FDD0BAC728CD}")},
    {"CSefError", "", Guid{}, MakeGuid("{CDBE53D1-5A77-11D2-A90E-000000000000}")},
};

// The event interface, registered with the classes' interfaces.
constexpr ole::ServerInterface kInterfaces[] = {{kEngineEventsIid, "IsefEngineEvents"}};

}  // namespace

// Gives a view, not a copy: the span points into the constant array, which lives as long as the
// module, so callers may keep it but can't change a row through it. Callers see the order of the
// rows, with the engine at index 0.
std::span<const SefClassInfo> SefClasses() { return kClasses; }

// Walks the table from the top and compares whole names with case, so the spelling has to match
// the row exactly. CSefSegment is found, while CsefSegment runs through all rows and gives null,
// although CsefSegmentTable is spelled with the small s.
const SefClassInfo* FindSefClass(const std::string& className) {
  // The loop variable must stay a reference: the address returned is that of the row in the table,
  // and with a copy it would point at a local that is gone after the return.
  for (const auto& c : kClasses)
    if (className == c.className) return &c;
  // Null is the ordinary answer for an unknown name, so the caller has to test the pointer before
  // reading an id through it.
  return nullptr;
}

// Fills a fresh description from constants on each call, so registering and unregistering work
// from the same keys. It only gathers the data and writes no key itself.
ole::ServerKeys SefServerKeys() {
  ole::ServerKeys keys;
  // The whole table goes in, also the rows with an empty ProgID and a null class id, so code that
  // walks the keys has to expect them.
  keys.classes = kClasses;
  // An empty record is put in place first, because the lines below write through typeLib and need
  // something there to write to.
  keys.typeLib = ole::TypeLibInfo{};
  keys.typeLib->libid = kSefTypeLibId;
  keys.typeLib->major = 0;  // unregistered as version 0.0, neutral locale
  keys.typeLib->minor = 0;
  keys.typeLib->fileName = kSefTypeLibFile;
  // The event interface is listed apart because it has no row in the class table. Its id is the
  // one the engine opens a connection point for, so both places have to keep using
  // kEngineEventsIid.
  keys.interfaces = kInterfaces;
  return keys;
}

}  // namespace tolvex::sef
