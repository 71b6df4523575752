// The entries for the card's files and directories.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

DWORD WINAPI CardReadFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD dwFlags, PBYTE* ppbData,
                          PDWORD pcbData);
DWORD WINAPI CardWriteFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD dwFlags, PBYTE pbData,
                           DWORD cbData);
DWORD WINAPI CardCreateFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD cbInitialCreationSize,
                            CARD_FILE_ACCESS_CONDITION AccessCondition);
DWORD WINAPI CardDeleteFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD dwFlags);
DWORD WINAPI CardGetFileInfo(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, PCARD_FILE_INFO pCardFileInfo);
// With dwFlags 1 it lists the directories instead.
DWORD WINAPI CardEnumFiles(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR* pmszFileNames, LPDWORD pdwcbFileName,
                           DWORD dwFlags);
DWORD WINAPI CardCreateDirectory(PCARD_DATA card, LPSTR pszDirectoryName,
                                 CARD_DIRECTORY_ACCESS_CONDITION AccessCondition);
DWORD WINAPI CardDeleteDirectory(PCARD_DATA card, LPSTR pszDirectoryName);
DWORD WINAPI CardQueryFreeSpace(PCARD_DATA card, DWORD dwFlags, PCARD_FREE_SPACE_INFO pCardFreeSpaceInfo);

}  // namespace vornik
