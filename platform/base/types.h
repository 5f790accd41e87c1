/*
 * Defines Win32 error numbers and COM result codes as compile-time constants, with the tests and
 * the one conversion that go with them. An HResult is signed, so its sign tells failure from
 * success, while a Win32Error is unsigned and means success at zero. HResultFromWin32 carries the
 * second kind into the first, after which Succeeded and Failed apply.
 */
#pragma once
// Numeric result codes the system's code quotes, without translation tables.
#include <cstdint>

namespace tolvex {

using HResult = int32_t;
using DispId = int32_t;
using Win32Error = uint32_t;

// Win32 error codes
inline constexpr Win32Error ERROR_SUCCESS = 0;
inline constexpr Win32Error ERROR_FILE_NOT_FOUND = 2;
inline constexpr Win32Error ERROR_PATH_NOT_FOUND = 3;
inline constexpr Win32Error ERROR_ACCESS_DENIED = 5;
inline constexpr Win32Error ERROR_INVALID_HANDLE = 6;
inline constexpr Win32Error ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr Win32Error ERROR_BAD_FORMAT = 11;
inline constexpr Win32Error ERROR_INVALID_DATA = 13;
inline constexpr Win32Error ERROR_WRITE_FAULT = 29;
inline constexpr Win32Error ERROR_READ_FAULT = 30;
inline constexpr Win32Error ERROR_INVALID_PARAMETER = 87;
inline constexpr Win32Error ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr Win32Error ERROR_MOD_NOT_FOUND = 126;
inline constexpr Win32Error ERROR_PROC_NOT_FOUND = 127;
inline constexpr Win32Error ERROR_MORE_DATA = 234;
inline constexpr Win32Error ERROR_NO_MORE_ITEMS = 259;
inline constexpr Win32Error ERROR_BADDB = 1009;
inline constexpr Win32Error ERROR_BADKEY = 1010;
inline constexpr Win32Error ERROR_CANTOPEN = 1011;
inline constexpr Win32Error ERROR_CANTREAD = 1012;
inline constexpr Win32Error ERROR_CANTWRITE = 1013;
inline constexpr Win32Error ERROR_KEY_HAS_CHILDREN = 1020;
inline constexpr Win32Error ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr Win32Error ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// COM results
inline constexpr HResult S_OK = 0;
// Counts as success for Succeeded, so code that must tell it from S_OK has to compare the value
// itself.
inline constexpr HResult S_FALSE = 1;
// The cast keeps the bit pattern, so a code with its top bit set becomes a negative int32_t.
inline constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_POINTER = static_cast<HResult>(0x80004003u);
inline constexpr HResult E_ABORT = static_cast<HResult>(0x80004004u);
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_UNEXPECTED = static_cast<HResult>(0x8000FFFFu);
inline constexpr HResult E_ACCESSDENIED = static_cast<HResult>(0x80070005u);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057u);

inline constexpr bool Succeeded(HResult hr) { return hr >= 0; }
inline constexpr bool Failed(HResult hr) { return hr < 0; }
// Keeps the low 16 bits and puts 0x8007 above them: ERROR_ACCESS_DENIED (5) gives 0x80070005, the
// same value as E_ACCESSDENIED. Zero is taken out first because 0x80070000 would count as a
// failure. ERROR_NOT_ENOUGH_MEMORY (8) gives 0x80070008, which is not E_OUTOFMEMORY.
inline constexpr HResult HResultFromWin32(Win32Error e) {
  return e == 0 ? S_OK : static_cast<HResult>((e & 0xFFFFu) | 0x80070000u);
}

}  // namespace tolvex
