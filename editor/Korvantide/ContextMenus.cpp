/*
 * Maps a numeric menu id to the popup shown for a node of the guideline tree. The popups live in
 * one constant table that is built on first use, and a second static map indexes that table by id
 * with pointers into its rows. ContextMenu is the only way in from outside: its first call builds
 * the table and then the index, and later calls do a lookup alone. Callers receive pointers into
 * the shared table, so the rows must stay where they are for as long as the program runs.
 */
#include "editor/Korvantide/ContextMenus.h"

#include <map>

#include "editor/tree/NodeKinds.h"

namespace tolvex::korvantide {
namespace {

// Pairs a menu id with its popup. The id is kept beside the popup because popup texts are not
// unique: "Edit" names four rows and "Composite" two, so a search by text could not tell them
// apart.
struct MenuRow {
  // The lookup key. It must differ from row to row, since the index keeps one popup per id.
  int32_t id;
  // Held by value, so the row owns its whole item tree; the index and the callers of ContextMenu
  // point at this member and not at a copy.
  ui::MenuSpec popup;
};

// clang-format off
const std::vector<MenuRow>& Rows() {
  // Built once, on the first call, and constant from then on, which is what keeps addresses of its
  // rows valid. In each row the braces give the menu id and then the popup: its name, 0 because a
  // popup is not a command itself, and its items. An item has a label, a command id and an empty
  // child list, as none of these menus nests further. Items stand in the order given here, which
  // is independent of the numeric order of their ids. The same label may carry different commands:
  // "Add Code" is 33046 under kMenuSetsCode but 33049 under kMenuSegsCode, so copy a row with care
  // and change its ids too.
  static const std::vector<MenuRow> rows = {
      {kMenuVersion, {"Edit", 0, {{"Change Version", ID_EDIT_CHANGE_VERSION, {}}}}},
      {kMenuIniItem, {"Edit", 0, {{"Change Information", ID_EDIT_CHANGE_INFORMATION, {}}}}},
      {kMenuStds, {"Stds", 0, {{"Change Flags", ID_STDS_CHANGE_FLAGS, {}}}}},
      {kMenuStdItem, {"StdItem", 0, {{"Remove Option", ID_STD_ITEM_REMOVE_OPTION, {}}}}},
      {kMenuPrivateItem, {"PrivateItem", 0, {{"Change Private Item", ID_PRIVATE_ITEM_CHANGE_PRIVATE_ITEM, {}}, {"Remove Private Item", ID_PRIVATE_ITEM_REMOVE_PRIVATE_ITEM, {}}}}},
      {kMenuPrivates, {"Privates", 0, {{"Add Private Information", ID_PRIVATES_ADD_PRIVATE_INFORMATION, {}}}}},
      {kMenuSetsLoop, {"SetsLoop", 0, {{"Change Loop", ID_SETS_LOOP_CHANGE_LOOP, {}}, {"Remove Loop", ID_SETS_LOOP_REMOVE_LOOP, {}}, {"Duplicate Loop", ID_SETS_LOOP_DUPLICATE_LOOP, {}}, {"Insert Loop", ID_SETS_LOOP_INSERT_LOOP, {}}, {"Insert Segment Reference (Before)", ID_SETS_LOOP_INSERT_SEGMENT_REFERENCE_BEFORE, {}}, {"Insert Segment Reference (After)", ID_SETS_LOOP_INSERT_SEGMENT_REFERENCE_AFTER, {}}}}},
      {kMenuSetsTran, {"SetsTran", 0, {{"Change Transaction Set", ID_SETS_TRAN_CHANGE_TRANSACTION_SET, {}}, {"Remove Transaction Set", ID_SETS_TRAN_REMOVE_TRANSACTION_SET, {}}, {"Add Segment Reference", ID_SETS_TRAN_ADD_SEGMENT_REFERENCE, {}}, {"&Print...Ctrl+P", ID_SETS_TRAN_PRINT, {}}, {"Print Pre&view", ID_SETS_TRAN_PRINT_PREVIEW, {}}}}},
      {kMenuSetsSegment, {"SetsSegment", 0, {{"Change Segment Reference", ID_SETS_SEGMENT_CHANGE_SEGMENT_REFERENCE, {}}, {"Remove Segment Reference", ID_SETS_SEGMENT_REMOVE_SEGMENT_REFERENCE, {}}, {"Duplicate Segment Reference", ID_SETS_SEGMENT_DUPLICATE_SEGMENT_REFERENCE, {}}, {"Insert Segment Reference (Before)", ID_SETS_SEGMENT_INSERT_SEGMENT_REFERENCE_BEFORE, {}}, {"Insert Segment Reference (After)", ID_SETS_SEGMENT_INSERT_SEGMENT_REFERENCE_AFTER, {}}, {"Insert Loop", ID_SETS_SEGMENT_INSERT_LOOP, {}}, {"Add Semantic Rule", ID_SETS_SEGMENT_ADD_SEMANTIC_RULE, {}}, {"&Print...Ctrl+P", ID_SETS_SEGMENT_PRINT, {}}, {"Print Pre&view", ID_SETS_SEGMENT_PRINT_PREVIEW, {}}}}},
      {kMenuSetsSegmentElement, {"SetsSegmentElement", 0, {{"Change Element", ID_SETS_SEGMENT_ELEMENT_CHANGE_ELEMENT, {}}, {"Add Value Reference Name", ID_SETS_SEGMENT_ELEMENT_ADD_VALUE_REFERENCE_NAME, {}}, {"Add Object Variable Name", ID_SETS_SEGMENT_ELEMENT_ADD_OBJECT_VARIABLE_NAME, {}}, {"Add Semantic Rule", ID_SETS_SEGMENT_ELEMENT_ADD_SEMANTIC_RULE, {}}}}},
      {kMenuSetsObjvar, {"SetsObjvar", 0, {{"Remove Object Variable Name", ID_SETS_OBJVAR_REMOVE_OBJECT_VARIABLE_NAME, {}}}}},
      {kMenuText, {"Text", 0, {{"Change Text", ID_TEXT_CHANGE_TEXT, {}}, {"Remove Text", ID_TEXT_REMOVE_TEXT, {}}}}},
      {kMenuSegs, {"Segs", 0, {{"Add Data Segment", ID_SEGS_ADD_DATA_SEGMENT, {}}, {"Sort", ID_SEGS_SORT, {}}}}},
      {kMenuSegsSegment, {"SegsSegment", 0, {{"Change Segment", ID_SEGS_SEGMENT_CHANGE_SEGMENT, {}}, {"Remove Segment", ID_SEGS_SEGMENT_REMOVE_SEGMENT, {}}, {"Add Segment", ID_SEGS_SEGMENT_ADD_SEGMENT, {}}}}},
      {kMenuSegsSegmentElement, {"SegsSegmentElement", 0, {{"Change Element", ID_SEGS_SEGMENT_ELEMENT_CHANGE_ELEMENT, {}}, {"Add Code", ID_SEGS_SEGMENT_ELEMENT_ADD_CODE, {}}, {"Add Codes By Range", ID_SEGS_SEGMENT_ELEMENT_ADD_CODES_BY_RANGE, {}}, {"Add Value Reference Name", ID_SEGS_SEGMENT_ELEMENT_ADD_VALUE_REFERENCE_NAME, {}}}}},
      {kMenuComs, {"Coms", 0, {{"Add Composite Element", ID_COMS_ADD_COMPOSITE_ELEMENT, {}}, {"Sort", ID_COMS_SORT, {}}}}},
      {kMenuElms, {"Elms", 0, {{"Add Data Element", ID_ELMS_ADD_DATA_ELEMENT, {}}, {"Sort", ID_ELMS_SORT, {}}}}},
      {kMenuElmsElement, {"ElmsElement", 0, {{"Change Element", ID_ELMS_ELEMENT_CHANGE_ELEMENT, {}}, {"Remove Element", ID_ELMS_ELEMENT_REMOVE_ELEMENT, {}}, {"Add Element", ID_ELMS_ELEMENT_ADD_ELEMENT, {}}, {"Add Code", ID_ELMS_ELEMENT_ADD_CODE, {}}, {"Add Codes By Range", ID_ELMS_ELEMENT_ADD_CODES_BY_RANGE, {}}, {"Add Value Reference", ID_ELMS_ELEMENT_ADD_VALUE_REFERENCE, {}}}}},
      {kMenuElmsElementDictionary, {"ElmsElementDictionary", 0, {{"Add Partition", ID_ELMS_ELEMENT_DICTIONARY_ADD_PARTITION, {}}}}},
      {kMenuElmsElementPartition, {"ElmsElementPartition", 0, {{"Remove Partition", ID_ELMS_ELEMENT_PARTITION_REMOVE_PARTITION, {}}, {"Remove All Codes", ID_ELMS_ELEMENT_PARTITION_REMOVE_ALL_CODES, {}}, {"Add Code", ID_ELMS_ELEMENT_PARTITION_ADD_CODE, {}}, {"Add Codes By Range", ID_ELMS_ELEMENT_PARTITION_ADD_CODES_BY_RANGE, {}}}}},
      {kMenuElmsElementCode, {"ElmsElementCode", 0, {{"Remove Code", ID_ELMS_ELEMENT_CODE_REMOVE_CODE, {}}}}},
      {kMenuCodes, {"Codes", 0, {{"Add Code", ID_CODES_ADD_CODE, {}}}}},
      {kMenuCodesCodeDictionary, {"CodesCodeDictionary", 0, {{"Add Code Value", ID_CODES_CODE_DICTIONARY_ADD_CODE_VALUE, {}}}}},
      {kMenuCodesCodePartition, {"CodesCodePartition", 0, {{"Remove Partition", ID_CODES_CODE_PARTITION_REMOVE_PARTITION, {}}, {"Remove All Codes", ID_CODES_CODE_PARTITION_REMOVE_ALL_CODES, {}}, {"Add Code Value", ID_CODES_CODE_PARTITION_ADD_CODE_VALUE, {}}, {"Add Codes By Range", ID_CODES_CODE_PARTITION_ADD_CODES_BY_RANGE, {}}}}},
      {kMenuCodesCodeValue, {"CodesCodeValue", 0, {{"Change Code Value", ID_CODES_CODE_VALUE_CHANGE_CODE_VALUE, {}}, {"Remove Code Value", ID_CODES_CODE_VALUE_REMOVE_CODE_VALUE, {}}}}},
      {kMenuValLists, {"ValList", 0, {{"Add Value", ID_VAL_LIST_ADD_VALUE, {}}}}},
      {kMenuValListValue, {"ValListValue", 0, {{"Remove List Value", ID_VAL_LIST_VALUE_REMOVE_LIST_VALUE, {}}, {"Add List Item", ID_VAL_LIST_VALUE_ADD_LIST_ITEM, {}}}}},
      {kMenuSemRefsReference, {"SemRefsReference", 0, {{"Remove Semantic Reference", ID_SEM_REFS_REFERENCE_REMOVE_SEMANTIC_REFERENCE, {}}, {"Add Semantic Rule", ID_SEM_REFS_REFERENCE_ADD_SEMANTIC_RULE, {}}}}},
      {kMenuObjVarsVarName, {"ObjVarsVarName", 0, {{"Remove Object Variable", ID_OBJ_VARS_VAR_NAME_REMOVE_OBJECT_VARIABLE, {}}, {"Add Variable Item", ID_OBJ_VARS_VAR_NAME_ADD_VARIABLE_ITEM, {}}}}},
      {kMenuSetsComposite, {"SetsComposite", 0, {{"Change Composite Element", ID_SETS_COMPOSITE_CHANGE_COMPOSITE_ELEMENT, {}}, {"Add Semantic Rule", ID_SETS_COMPOSITE_ADD_SEMANTIC_RULE, {}}}}},
      {kMenuComsCompositeElement, {"ComsCompositeElement", 0, {{"Change Element", ID_COMS_COMPOSITE_ELEMENT_CHANGE_ELEMENT, {}}, {"Add Code", ID_COMS_COMPOSITE_ELEMENT_ADD_CODE, {}}, {"Add Codes By Range", ID_COMS_COMPOSITE_ELEMENT_ADD_CODES_BY_RANGE, {}}, {"Add Value Reference Name", ID_COMS_COMPOSITE_ELEMENT_ADD_VALUE_REFERENCE_NAME, {}}}}},
      {kMenuSyntaxRule, {"Composite", 0, {{"Change Syntax Rule", ID_COMPOSITE_CHANGE_SYNTAX_RULE, {}}, {"Remove Syntax Rule", ID_COMPOSITE_REMOVE_SYNTAX_RULE, {}}}}},
      {kMenuValueRefName, {"Edit", 0, {{"Remove Value Reference Name", ID_EDIT_REMOVE_VALUE_REFERENCE_NAME, {}}}}},
      {kMenuAddSyntaxRule, {"Composite", 0, {{"Add Syntax Rule", ID_COMPOSITE_ADD_SYNTAX_RULE, {}}}}},
      {kMenuAddValueRefName, {"Edit", 0, {{"Add Value Reference Name", ID_EDIT_ADD_VALUE_REFERENCE_NAME, {}}}}},
      {kMenuSetsObjvarContainer, {"SetsObjvarContainer", 0, {{"Add Object Variable Name", ID_SETS_OBJVAR_CONTAINER_ADD_OBJECT_VARIABLE_NAME, {}}}}},
      {kMenuValRefsReference, {"ValRefsReference", 0, {{"Remove Value Reference", ID_VAL_REFS_REFERENCE_REMOVE_VALUE_REFERENCE, {}}}}},
      {kMenuValListsValueItem, {"ValListsValueItem", 0, {{"Remove Value Item", ID_VAL_LISTS_VALUE_ITEM_REMOVE_VALUE_ITEM, {}}}}},
      {kMenuSemRefsSemanticRule, {"SemRefsSemanticRule", 0, {{"Change Semantic Rule", ID_SEM_REFS_SEMANTIC_RULE_CHANGE_SEMANTIC_RULE, {}}, {"Remove Semantic Rule", ID_SEM_REFS_SEMANTIC_RULE_REMOVE_SEMANTIC_RULE, {}}}}},
      {kMenuObjVarsItem, {"ObjVarsItem", 0, {{"Remove Variable Item", ID_OBJ_VARS_ITEM_REMOVE_VARIABLE_ITEM, {}}}}},
      {kMenuComsComposite, {"ComsComposite", 0, {{"Change Composite", ID_COMS_COMPOSITE_CHANGE_COMPOSITE, {}}, {"Remove Composite", ID_COMS_COMPOSITE_REMOVE_COMPOSITE, {}}, {"Add Composite", ID_COMS_COMPOSITE_ADD_COMPOSITE, {}}}}},
      {kMenuSegsSegmentSubElement, {"SegsSegmentSubElement", 0, {{"Change Element", ID_SEGS_SEGMENT_SUB_ELEMENT_CHANGE_ELEMENT, {}}, {"Add Code", ID_SEGS_SEGMENT_SUB_ELEMENT_ADD_CODE, {}}, {"Add Codes By Range", ID_SEGS_SEGMENT_SUB_ELEMENT_ADD_CODES_BY_RANGE, {}}, {"Add Value Reference Name", ID_SEGS_SEGMENT_SUB_ELEMENT_ADD_VALUE_REFERENCE_NAME, {}}, {"", ID_SEGS_SEGMENT_SUB_ELEMENT_EMPTY, {}}}}},
      {kMenuRoot, {"Root", 0, {{"Add Private", ID_ROOT_ADD_PRIVATE, {}}, {"Standard Flags", ID_ROOT_STANDARD_FLAGS, {}}, {"Add Segment", ID_ROOT_ADD_SEGMENT, {}}, {"Add Element", ID_ROOT_ADD_ELEMENT, {}}, {"Add Composite Element", ID_ROOT_ADD_COMPOSITE_ELEMENT, {}}, {"Add Value List", ID_ROOT_ADD_VALUE_LIST, {}}, {"Add Transaction Set", ID_ROOT_ADD_TRANSACTION_SET, {}}}}},
      {kMenuSetsSemRefsSemanticRule, {"SetsSemRefsSemanticRule", 0, {{"Change Semantic Rule", ID_SETS_SEM_REFS_SEMANTIC_RULE_CHANGE_SEMANTIC_RULE, {}}, {"Remove Semantic Rule", ID_SETS_SEM_REFS_SEMANTIC_RULE_REMOVE_SEMANTIC_RULE, {}}}}},
      {kMenuPrivate, {"Private", 0, {{"Add Private Item", ID_PRIVATE_ADD_PRIVATE_ITEM, {}}}}},
      {kMenuSetsCodePartition, {"SetsCodePartition", 0, {{"Add Code Value", ID_SETS_CODE_PARTITION_ADD_CODE_VALUE, {}}, {"Add Codes By Range", ID_SETS_CODE_PARTITION_ADD_CODES_BY_RANGE, {}}}}},
      {kMenuSetsCodeValue, {"SetsCodeValue", 0, {{"Change Code Value", ID_SETS_CODE_VALUE_CHANGE_CODE_VALUE, {}}, {"Remove Code Value", ID_SETS_CODE_VALUE_REMOVE_CODE_VALUE, {}}}}},
      {kMenuSetsCode, {"SetsCode", 0, {{"Add Code", ID_SETS_CODE_ADD_CODE, {}}, {"Add Codes By Range", ID_SETS_CODE_ADD_CODES_BY_RANGE, {}}, {"Use No Code", ID_SETS_CODE_USE_NO_CODE, {}}, {"Use All Codes", ID_SETS_CODE_USE_ALL_CODES, {}}}}},
      {kMenuSegsCode, {"SegsCode", 0, {{"Add Code", ID_SEGS_CODE_ADD_CODE, {}}, {"Add Codes By Range", ID_SEGS_CODE_ADD_CODES_BY_RANGE, {}}, {"Use No Code", ID_SEGS_CODE_USE_NO_CODE, {}}, {"Use All Codes", ID_SEGS_CODE_USE_ALL_CODES, {}}}}},
      {kMenuComsCode, {"ComsCode", 0, {{"Add Code", ID_COMS_CODE_ADD_CODE, {}}, {"Add Codes By Range", ID_COMS_CODE_ADD_CODES_BY_RANGE, {}}, {"Use No Code", ID_COMS_CODE_USE_NO_CODE, {}}, {"Use All Codes", ID_COMS_CODE_USE_ALL_CODES, {}}}}},
      {kMenuComsCodeValue, {"ComsCodeValue", 0, {{"Change Code Value", ID_COMS_CODE_VALUE_CHANGE_CODE_VALUE, {}}, {"Remove Code Value", ID_COMS_CODE_VALUE_REMOVE_CODE_VALUE, {}}}}},
      {kMenuSegsCodeValue, {"SegsCodeValue", 0, {{"Change Code Value", ID_SEGS_CODE_VALUE_CHANGE_CODE_VALUE, {}}, {"Remove Code Value", ID_SEGS_CODE_VALUE_REMOVE_CODE_VALUE, {}}}}},
      {kMenuSets, {"Sets", 0, {{"Add Transaction Set", ID_SETS_ADD_TRANSACTION_SET, {}}}}},
      {kMenuSegsCodePartition, {"SegsCodePartition", 0, {{"Add Code Value", ID_SEGS_CODE_PARTITION_ADD_CODE_VALUE, {}}, {"Add Codes By Range", ID_SEGS_CODE_PARTITION_ADD_CODES_BY_RANGE, {}}}}},
      {kMenuComsCodePartition, {"ComsCodePartition", 0, {{"Add Code Value", ID_COMS_CODE_PARTITION_ADD_CODE_VALUE, {}}, {"Add Codes By Range", ID_COMS_CODE_PARTITION_ADD_CODES_BY_RANGE, {}}}}},
      {kMenuSegsComposite, {"SegsComposite", 0, {{"Change Composite", ID_SEGS_COMPOSITE_CHANGE_COMPOSITE, {}}}}},
  };
  // Returned by reference to the static vector. Returning by value would hand the index a
  // temporary, and the addresses it collects would dangle once that temporary was gone.
  return rows;
}
// clang-format on

}  // namespace

// Finds the popup for a menu id. For kMenuSets the index leads to the "Sets" popup, whose single
// item "Add Transaction Set" carries command 33066. The result is owned by the static table, so
// the caller must not delete it and may keep it until the program shuts down. It is shared by all
// callers and const; a caller that wants to disable or relabel an item has to work on its own
// copy.
const ui::MenuSpec* ContextMenu(int32_t menuId) {
  // The lambda runs once, when control first passes here, and its result initializes a map that
  // stays const. The language makes that initialization safe against two threads arriving
  // together, and later reads need no lock because nothing writes to the map again.
  static const std::map<int32_t, const ui::MenuSpec*> byId = [] {
    // A local, writable map is needed for filling, since the static one is const from the moment
    // it exists. It stores pointers, so the popups are not duplicated.
    std::map<int32_t, const ui::MenuSpec*> m;
    // The row must be taken by reference: with a copy, the stored address would point into a loop
    // variable that dies at the end of each pass. Should two rows share an id, the later one
    // replaces the earlier without any notice, so a new row whose id is already taken would hide
    // an existing menu.
    for (const MenuRow& row : Rows()) m[row.id] = &row.popup;
    // Handing the map out of the lambda leaves the pointers good, because they refer to the vector
    // in Rows and not to storage inside the map.
    return m;
  }();
  // Uses find because an unknown id is an ordinary case here; operator[] would insert an empty
  // entry for it and cannot be called on a const map at all.
  auto it = byId.find(menuId);
  // The iterator must be compared with end before it is dereferenced. Null means that the id has
  // no menu, so callers have to test the result before they read its items.
  return it == byId.end() ? nullptr : it->second;
}

}  // namespace tolvex::korvantide
