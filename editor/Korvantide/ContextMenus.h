/*
 * Declares the command numbers carried by the context menu items and the lookup that turns a menu
 * id into its popup. The table behind ContextMenu attaches each number to a label; code that
 * reacts to a chosen item compares against the same constants, so both sides must use these names.
 * The list runs in strictly rising order of value, which keeps the numbers unique and makes a
 * clash easy to spot when one is added. A name's prefix generally follows the popup's text, not
 * the name of the menu id constant.
 */
#pragma once
// The context menus of the guideline tree: menu ids, command ids and the
// popups as tables (the first popup of a menu resource).
#include <cstdint>
#include <vector>

#include "platform/ui/commands.h"

namespace tolvex::korvantide {

using ui::CommandId;

// clang-format off
// Context commands, by id.
inline constexpr CommandId ID_EDIT_CHANGE_VERSION = 32774;
// Like the rest of the list this lies above 32767, so it needs an unsigned 16-bit or a wider type:
// forced into a signed 16-bit value, 32775 would turn into -32761.
inline constexpr CommandId ID_EDIT_CHANGE_INFORMATION = 32775;
// One of five commands labelled "Add Value Reference Name"; the others are 32987, 32998, 33002 and
// 33005, each for a different menu.
inline constexpr CommandId ID_EDIT_ADD_VALUE_REFERENCE_NAME = 32795;
inline constexpr CommandId ID_ELMS_ELEMENT_CODE_REMOVE_CODE = 32803;
inline constexpr CommandId ID_EDIT_REMOVE_VALUE_REFERENCE_NAME = 32810;
inline constexpr CommandId ID_TEXT_CHANGE_TEXT = 32879;
inline constexpr CommandId ID_TEXT_REMOVE_TEXT = 32880;
inline constexpr CommandId ID_ELMS_ELEMENT_PARTITION_REMOVE_PARTITION = 32912;
inline constexpr CommandId ID_ELMS_ELEMENT_DICTIONARY_ADD_PARTITION = 32922;
inline constexpr CommandId ID_CODES_ADD_CODE = 32926;
// Sits alone in the kMenuAddSyntaxRule popup, while the change and remove commands that follow
// belong to kMenuSyntaxRule. Both popups are named "Composite", hence the common prefix.
inline constexpr CommandId ID_COMPOSITE_ADD_SYNTAX_RULE = 32936;
inline constexpr CommandId ID_COMPOSITE_CHANGE_SYNTAX_RULE = 32937;
inline constexpr CommandId ID_COMPOSITE_REMOVE_SYNTAX_RULE = 32938;
inline constexpr CommandId ID_ELMS_ELEMENT_ADD_CODE = 32945;
inline constexpr CommandId ID_ELMS_ELEMENT_REMOVE_ELEMENT = 32947;
inline constexpr CommandId ID_ELMS_ELEMENT_CHANGE_ELEMENT = 32948;
inline constexpr CommandId ID_ELMS_ELEMENT_ADD_VALUE_REFERENCE = 32949;
inline constexpr CommandId ID_ELMS_ELEMENT_ADD_ELEMENT = 32950;
inline constexpr CommandId ID_ELMS_ADD_DATA_ELEMENT = 32951;
inline constexpr CommandId ID_SETS_SEGMENT_ADD_SEMANTIC_RULE = 32952;
inline constexpr CommandId ID_SETS_SEGMENT_CHANGE_SEGMENT_REFERENCE = 32953;
inline constexpr CommandId ID_VAL_LIST_ADD_VALUE = 32954;
inline constexpr CommandId ID_VAL_LIST_VALUE_REMOVE_LIST_VALUE = 32955;
inline constexpr CommandId ID_VAL_REFS_REFERENCE_REMOVE_VALUE_REFERENCE = 32959;
inline constexpr CommandId ID_SEM_REFS_REFERENCE_REMOVE_SEMANTIC_REFERENCE = 32961;
inline constexpr CommandId ID_VAL_LIST_VALUE_ADD_LIST_ITEM = 32963;
// Easy to confuse with 32955, whose prefix has VAL_LIST without the S: this one removes an item
// under a list value, that one the list value itself.
inline constexpr CommandId ID_VAL_LISTS_VALUE_ITEM_REMOVE_VALUE_ITEM = 32964;
// This pair has a twin with the same labels, 33026 and 33027, used by the
// kMenuSetsSemRefsSemanticRule popup.
inline constexpr CommandId ID_SEM_REFS_SEMANTIC_RULE_CHANGE_SEMANTIC_RULE = 32965;
inline constexpr CommandId ID_SEM_REFS_SEMANTIC_RULE_REMOVE_SEMANTIC_RULE = 32966;
inline constexpr CommandId ID_OBJ_VARS_VAR_NAME_ADD_VARIABLE_ITEM = 32969;
inline constexpr CommandId ID_OBJ_VARS_VAR_NAME_REMOVE_OBJECT_VARIABLE = 32970;
inline constexpr CommandId ID_OBJ_VARS_ITEM_REMOVE_VARIABLE_ITEM = 32971;
inline constexpr CommandId ID_SEM_REFS_REFERENCE_ADD_SEMANTIC_RULE = 32972;
inline constexpr CommandId ID_COMS_ADD_COMPOSITE_ELEMENT = 32980;
inline constexpr CommandId ID_SEGS_ADD_DATA_SEGMENT = 32981;
inline constexpr CommandId ID_COMS_COMPOSITE_CHANGE_COMPOSITE = 32982;
inline constexpr CommandId ID_SEGS_SEGMENT_CHANGE_SEGMENT = 32983;
inline constexpr CommandId ID_SETS_SEGMENT_ELEMENT_ADD_VALUE_REFERENCE_NAME = 32987;
inline constexpr CommandId ID_SETS_SEGMENT_ELEMENT_ADD_OBJECT_VARIABLE_NAME = 32988;
inline constexpr CommandId ID_SETS_SEGMENT_ELEMENT_ADD_SEMANTIC_RULE = 32989;
inline constexpr CommandId ID_SETS_LOOP_CHANGE_LOOP = 32990;
inline constexpr CommandId ID_SETS_COMPOSITE_ADD_SEMANTIC_RULE = 32991;
inline constexpr CommandId ID_SETS_COMPOSITE_CHANGE_COMPOSITE_ELEMENT = 32992;
inline constexpr CommandId ID_SETS_OBJVAR_REMOVE_OBJECT_VARIABLE_NAME = 32993;
inline constexpr CommandId ID_SETS_OBJVAR_CONTAINER_ADD_OBJECT_VARIABLE_NAME = 32994;
inline constexpr CommandId ID_SETS_SEGMENT_ELEMENT_CHANGE_ELEMENT = 32995;
inline constexpr CommandId ID_COMS_COMPOSITE_ELEMENT_CHANGE_ELEMENT = 32996;
inline constexpr CommandId ID_COMS_COMPOSITE_ELEMENT_ADD_CODE = 32997;
inline constexpr CommandId ID_COMS_COMPOSITE_ELEMENT_ADD_VALUE_REFERENCE_NAME = 32998;
inline constexpr CommandId ID_SEGS_SEGMENT_ELEMENT_CHANGE_ELEMENT = 33000;
inline constexpr CommandId ID_SEGS_SEGMENT_ELEMENT_ADD_CODE = 33001;
inline constexpr CommandId ID_SEGS_SEGMENT_ELEMENT_ADD_VALUE_REFERENCE_NAME = 33002;
inline constexpr CommandId ID_SEGS_SEGMENT_SUB_ELEMENT_CHANGE_ELEMENT = 33003;
inline constexpr CommandId ID_SEGS_SEGMENT_SUB_ELEMENT_ADD_CODE = 33004;
inline constexpr CommandId ID_SEGS_SEGMENT_SUB_ELEMENT_ADD_VALUE_REFERENCE_NAME = 33005;
inline constexpr CommandId ID_STDS_CHANGE_FLAGS = 33006;
inline constexpr CommandId ID_STD_ITEM_REMOVE_OPTION = 33007;
// The root menu's commands are not one block: they are 33008 to 33012, then 33014, and 33067 much
// further down. A test by range would miss the last one.
inline constexpr CommandId ID_ROOT_ADD_PRIVATE = 33008;
inline constexpr CommandId ID_ROOT_STANDARD_FLAGS = 33009;
inline constexpr CommandId ID_ROOT_ADD_SEGMENT = 33010;
inline constexpr CommandId ID_ROOT_ADD_ELEMENT = 33011;
inline constexpr CommandId ID_ROOT_ADD_COMPOSITE_ELEMENT = 33012;
inline constexpr CommandId ID_ROOT_ADD_VALUE_LIST = 33014;
inline constexpr CommandId ID_SETS_SEM_REFS_SEMANTIC_RULE_CHANGE_SEMANTIC_RULE = 33026;
inline constexpr CommandId ID_SETS_SEM_REFS_SEMANTIC_RULE_REMOVE_SEMANTIC_RULE = 33027;
inline constexpr CommandId ID_PRIVATES_ADD_PRIVATE_INFORMATION = 33030;
inline constexpr CommandId ID_PRIVATE_ITEM_CHANGE_PRIVATE_ITEM = 33032;
inline constexpr CommandId ID_PRIVATE_ITEM_REMOVE_PRIVATE_ITEM = 33033;
inline constexpr CommandId ID_PRIVATE_ADD_PRIVATE_ITEM = 33034;
inline constexpr CommandId ID_CODES_CODE_VALUE_CHANGE_CODE_VALUE = 33037;
inline constexpr CommandId ID_CODES_CODE_VALUE_REMOVE_CODE_VALUE = 33038;
inline constexpr CommandId ID_CODES_CODE_PARTITION_REMOVE_PARTITION = 33039;
inline constexpr CommandId ID_CODES_CODE_PARTITION_ADD_CODE_VALUE = 33040;
inline constexpr CommandId ID_CODES_CODE_DICTIONARY_ADD_CODE_VALUE = 33042;
inline constexpr CommandId ID_SETS_CODE_PARTITION_ADD_CODE_VALUE = 33043;
inline constexpr CommandId ID_SETS_CODE_VALUE_CHANGE_CODE_VALUE = 33044;
inline constexpr CommandId ID_SETS_CODE_VALUE_REMOVE_CODE_VALUE = 33045;
// Adding, using none and using all are three neighbours for each of three menus: 33046 to 33048
// here, 33049 to 33051 for segments and 33055 to 33057 for composites. The step between menus is 3
// and then 6, so one menu's id cannot be computed from another's.
inline constexpr CommandId ID_SETS_CODE_ADD_CODE = 33046;
inline constexpr CommandId ID_SETS_CODE_USE_NO_CODE = 33047;
inline constexpr CommandId ID_SETS_CODE_USE_ALL_CODES = 33048;
inline constexpr CommandId ID_SEGS_CODE_ADD_CODE = 33049;
inline constexpr CommandId ID_SEGS_CODE_USE_NO_CODE = 33050;
inline constexpr CommandId ID_SEGS_CODE_USE_ALL_CODES = 33051;
inline constexpr CommandId ID_COMS_CODE_ADD_CODE = 33055;
inline constexpr CommandId ID_COMS_CODE_USE_NO_CODE = 33056;
inline constexpr CommandId ID_COMS_CODE_USE_ALL_CODES = 33057;
// Change and remove do not keep a fixed order: here remove is 33058 and change 33061, with the
// segment pair between them, while the SETS pair has change first.
inline constexpr CommandId ID_COMS_CODE_VALUE_REMOVE_CODE_VALUE = 33058;
inline constexpr CommandId ID_SEGS_CODE_VALUE_REMOVE_CODE_VALUE = 33059;
inline constexpr CommandId ID_SEGS_CODE_VALUE_CHANGE_CODE_VALUE = 33060;
inline constexpr CommandId ID_COMS_CODE_VALUE_CHANGE_CODE_VALUE = 33061;
inline constexpr CommandId ID_SETS_LOOP_DUPLICATE_LOOP = 33062;
inline constexpr CommandId ID_SETS_LOOP_REMOVE_LOOP = 33063;
inline constexpr CommandId ID_SETS_SEGMENT_REMOVE_SEGMENT_REFERENCE = 33064;
inline constexpr CommandId ID_SETS_SEGMENT_DUPLICATE_SEGMENT_REFERENCE = 33065;
inline constexpr CommandId ID_SETS_ADD_TRANSACTION_SET = 33066;
// Has the same label as 33066 but is offered on the root menu, so code handling one of the two has
// to consider the other.
inline constexpr CommandId ID_ROOT_ADD_TRANSACTION_SET = 33067;
inline constexpr CommandId ID_SETS_TRAN_REMOVE_TRANSACTION_SET = 33068;
inline constexpr CommandId ID_SETS_TRAN_CHANGE_TRANSACTION_SET = 33069;
inline constexpr CommandId ID_SETS_TRAN_ADD_SEGMENT_REFERENCE = 33070;
inline constexpr CommandId ID_SETS_SEGMENT_INSERT_SEGMENT_REFERENCE_BEFORE = 33071;
inline constexpr CommandId ID_SETS_SEGMENT_INSERT_SEGMENT_REFERENCE_AFTER = 33072;
// Inserting a loop has two commands, this one from a loop's menu and 33076 from a segment's menu.
inline constexpr CommandId ID_SETS_LOOP_INSERT_LOOP = 33073;
inline constexpr CommandId ID_SETS_LOOP_INSERT_SEGMENT_REFERENCE_BEFORE = 33074;
inline constexpr CommandId ID_SETS_LOOP_INSERT_SEGMENT_REFERENCE_AFTER = 33075;
inline constexpr CommandId ID_SETS_SEGMENT_INSERT_LOOP = 33076;
// Completes the kMenuSetsCode popup although its other commands are 33046 to 33048; the matching
// ones for segments and composites are 33094 and 33097.
inline constexpr CommandId ID_SETS_CODE_ADD_CODES_BY_RANGE = 33077;
// Preview comes before print here, but after it in the segment pair 33080 and 33081, so do not
// derive one from the other by adding 1.
inline constexpr CommandId ID_SETS_TRAN_PRINT_PREVIEW = 33078;
inline constexpr CommandId ID_SETS_TRAN_PRINT = 33079;
inline constexpr CommandId ID_SETS_SEGMENT_PRINT = 33080;
inline constexpr CommandId ID_SETS_SEGMENT_PRINT_PREVIEW = 33081;
inline constexpr CommandId ID_COMS_CODE_PARTITION_ADD_CODE_VALUE = 33082;
inline constexpr CommandId ID_SEGS_CODE_PARTITION_ADD_CODE_VALUE = 33083;
inline constexpr CommandId ID_SEGS_COMPOSITE_CHANGE_COMPOSITE = 33084;
// The three sort commands are consecutive but belong to separate popups, for elements, composites
// and segments in that order.
inline constexpr CommandId ID_ELMS_SORT = 33085;
inline constexpr CommandId ID_COMS_SORT = 33086;
inline constexpr CommandId ID_SEGS_SORT = 33087;
inline constexpr CommandId ID_COMS_COMPOSITE_REMOVE_COMPOSITE = 33089;
inline constexpr CommandId ID_COMS_COMPOSITE_ADD_COMPOSITE = 33090;
inline constexpr CommandId ID_SEGS_SEGMENT_REMOVE_SEGMENT = 33091;
inline constexpr CommandId ID_SEGS_SEGMENT_ADD_SEGMENT = 33092;
// The same label appears for code partitions under 33107.
inline constexpr CommandId ID_ELMS_ELEMENT_PARTITION_REMOVE_ALL_CODES = 33093;
inline constexpr CommandId ID_SEGS_CODE_ADD_CODES_BY_RANGE = 33094;
inline constexpr CommandId ID_ELMS_ELEMENT_ADD_CODES_BY_RANGE = 33095;
inline constexpr CommandId ID_ELMS_ELEMENT_PARTITION_ADD_CODES_BY_RANGE = 33096;
inline constexpr CommandId ID_COMS_CODE_ADD_CODES_BY_RANGE = 33097;
inline constexpr CommandId ID_SEGS_SEGMENT_SUB_ELEMENT_ADD_CODES_BY_RANGE = 33098;
inline constexpr CommandId ID_SEGS_SEGMENT_ELEMENT_ADD_CODES_BY_RANGE = 33099;
inline constexpr CommandId ID_COMS_COMPOSITE_ELEMENT_ADD_CODES_BY_RANGE = 33100;
inline constexpr CommandId ID_COMS_CODE_PARTITION_ADD_CODES_BY_RANGE = 33101;
inline constexpr CommandId ID_CODES_CODE_PARTITION_ADD_CODES_BY_RANGE = 33102;
// The run of range commands from 33094 skips 33103 and ends at 33105; 33106 after it adds a single
// code.
inline constexpr CommandId ID_SEGS_CODE_PARTITION_ADD_CODES_BY_RANGE = 33104;
inline constexpr CommandId ID_SETS_CODE_PARTITION_ADD_CODES_BY_RANGE = 33105;
inline constexpr CommandId ID_ELMS_ELEMENT_PARTITION_ADD_CODE = 33106;
inline constexpr CommandId ID_CODES_CODE_PARTITION_REMOVE_ALL_CODES = 33107;
// Far above its neighbours, whose highest value is 33107, and the largest number an unsigned
// 16-bit id can hold. A range check meant to cover the list must treat it separately.
inline constexpr CommandId ID_SEGS_SEGMENT_SUB_ELEMENT_EMPTY = 65535;

// clang-format on

// The popup of a context menu (its items; the text is the popup name), or
// null for an id without a menu.
const ui::MenuSpec* ContextMenu(int32_t menuId);

}  // namespace tolvex::korvantide
