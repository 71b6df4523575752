// Files on the host. A file is closed by its KernelHandle.
#pragma once

#include <cstdint>
#include <optional>

#include "tool/base/bytes.h"
#include "tool/base/unique_handle.h"

namespace vornik {

// Owns what CreateFile returned; empty when that was INVALID_HANDLE_VALUE.
KernelHandle adoptFile(void* handle);

// Moves to `offset`, counted from the start.
bool fileSeek(const KernelHandle& file, uint32_t offset);

// The number of bytes moved, which may be fewer than asked; nothing on failure.
std::optional<size_t> fileRead(const KernelHandle& file, MutableBytes out);
std::optional<size_t> fileWrite(const KernelHandle& file, ByteView bytes);

// The low 32 bits of the size; UINT32_MAX on failure.
uint32_t fileGetSize(const KernelHandle& file);

// Ends the file at the current position.
bool fileTruncate(const KernelHandle& file);

// Gives 0 or the Win32 error. The path is UTF-8.
uint32_t fileDelete(const char* path);

// The exclusive lock on the first byte. fileLock waits at most `timeoutMs` for it, since any process that can open the
// file can hold it.
bool fileLock(const KernelHandle& file, uint32_t timeoutMs);
void fileUnlock(const KernelHandle& file);

}  // namespace vornik
