/*
 * Gives the COM failure results of the automation and storage code as compile-time HResult
 * constants. Each is written as its unsigned 32-bit pattern and then cast, because the top bit,
 * which marks a failure, does not fit a signed 32-bit literal. The upper half tells the area and
 * the lower half the error, so 0x8002000B is error 0x0B of area 2. The numbers are COM's own:
 * renumbering one would change what other COM code understands by it.
 */
#pragma once
// Result codes of the automation layer (numeric COM values).
#include "platform/base/types.h"

namespace tolvex {

inline constexpr HResult DISP_E_UNKNOWNINTERFACE = static_cast<HResult>(0x80020001u);
inline constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003u);
inline constexpr HResult DISP_E_PARAMNOTFOUND = static_cast<HResult>(0x80020004u);
inline constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005u);
// Answers a failed name look-up, while DISP_E_MEMBERNOTFOUND answers a dispatch id with nothing to
// run; a call by name can fail at either step.
inline constexpr HResult DISP_E_UNKNOWNNAME = static_cast<HResult>(0x80020006u);
inline constexpr HResult DISP_E_NONAMEDARGS = static_cast<HResult>(0x80020007u);
inline constexpr HResult DISP_E_BADVARTYPE = static_cast<HResult>(0x80020008u);
// Says that the member itself threw. The cause is in the ExcepInfo of the call, not in this value.
inline constexpr HResult DISP_E_EXCEPTION = static_cast<HResult>(0x80020009u);
inline constexpr HResult DISP_E_OVERFLOW = static_cast<HResult>(0x8002000Au);
inline constexpr HResult DISP_E_BADINDEX = static_cast<HResult>(0x8002000Bu);
inline constexpr HResult DISP_E_BADPARAMCOUNT = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult DISP_E_PARAMNOTOPTIONAL = static_cast<HResult>(0x8002000Fu);

inline constexpr HResult TYPE_E_REGISTRYACCESS = static_cast<HResult>(0x8002801Cu);
inline constexpr HResult TYPE_E_LIBNOTREGISTERED = static_cast<HResult>(0x8002801Du);

inline constexpr HResult CLASS_E_NOAGGREGATION = static_cast<HResult>(0x80040110u);
inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111u);
inline constexpr HResult REGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154u);
inline constexpr HResult REGDB_E_WRITEREGDB = static_cast<HResult>(0x80040151u);
inline constexpr HResult CO_E_CLASSSTRING = static_cast<HResult>(0x800401F3u);
inline constexpr HResult CO_E_DLLNOTFOUND = static_cast<HResult>(0x800401F8u);
inline constexpr HResult CO_E_NOTINITIALIZED = static_cast<HResult>(0x800401F0u);
inline constexpr HResult RPC_E_CHANGED_MODE = static_cast<HResult>(0x80010106u);

// Codes from 0x80040200 up take their meaning from the interface that returns them. These two
// equal CONNECT_E_NOCONNECTION and CONNECT_E_ADVISELIMIT, so only the function called tells them
// apart, and one switch cannot have both as case labels.
inline constexpr HResult SELFREG_E_TYPELIB = static_cast<HResult>(0x80040200u);
inline constexpr HResult SELFREG_E_CLASS = static_cast<HResult>(0x80040201u);

inline constexpr HResult CONNECT_E_NOCONNECTION = static_cast<HResult>(0x80040200u);
inline constexpr HResult CONNECT_E_ADVISELIMIT = static_cast<HResult>(0x80040201u);
inline constexpr HResult CONNECT_E_CANNOTCONNECT = static_cast<HResult>(0x80040202u);

// Structured storage
inline constexpr HResult STG_E_INVALIDFUNCTION = static_cast<HResult>(0x80030001u);
// Several storage codes keep the Win32 error number in their low half: 0x50 is 80, file exists,
// and 0x70 is 112, disk full.
inline constexpr HResult STG_E_FILENOTFOUND = static_cast<HResult>(0x80030002u);
inline constexpr HResult STG_E_ACCESSDENIED = static_cast<HResult>(0x80030005u);
inline constexpr HResult STG_E_INSUFFICIENTMEMORY = static_cast<HResult>(0x80030008u);
inline constexpr HResult STG_E_INVALIDPOINTER = static_cast<HResult>(0x80030009u);
inline constexpr HResult STG_E_WRITEFAULT = static_cast<HResult>(0x8003001Du);
inline constexpr HResult STG_E_READFAULT = static_cast<HResult>(0x8003001Eu);
inline constexpr HResult STG_E_FILEALREADYEXISTS = static_cast<HResult>(0x80030050u);
inline constexpr HResult STG_E_INVALIDPARAMETER = static_cast<HResult>(0x80030057u);
inline constexpr HResult STG_E_MEDIUMFULL = static_cast<HResult>(0x80030070u);
inline constexpr HResult STG_E_INVALIDNAME = static_cast<HResult>(0x800300FCu);
inline constexpr HResult STG_E_INVALIDFLAG = static_cast<HResult>(0x800300FFu);
inline constexpr HResult STG_E_REVERTED = static_cast<HResult>(0x80030102u);

}  // namespace tolvex
