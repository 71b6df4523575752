// The names of the properties that these cards have beyond the published ones of cardmod.h.
#pragma once

namespace vornik {

inline constexpr wchar_t CP_CARD_VERSION[] = L"Card Version";
inline constexpr wchar_t CP_CARD_FREE_MEMORY[] = L"Card Free Memory";
inline constexpr wchar_t CP_CARD_LAST_ERROR[] = L"Card Last Error";
inline constexpr wchar_t CP_CARD_PKI_OFF[] = L"Card PKI Off";
inline constexpr wchar_t CP_CARD_TS_FEATURE[] = L"Card Touch Sense Feature";
inline constexpr wchar_t CP_CARD_IMPORT_ALLOWED[] = L"Import Allowed";
inline constexpr wchar_t CP_CARD_IMPORT_CHANGE_ALLOWED[] = L"Import Change Allowed";

inline constexpr wchar_t CP_CARD_PIN_INFO_EX[] = L"PIN Information Extended";
inline constexpr wchar_t CP_CARD_PIN_POLICY[] = L"PIN Policy";
inline constexpr wchar_t CP_CARD_PIN_CHECK[] = L"PIN Check";
inline constexpr wchar_t CP_CARD_PIN_TRY_COUNTER[] = L"PIN Try Counter";
inline constexpr wchar_t CP_CARD_PIN_TO_PROCESS[] = L"PIN to Process";
inline constexpr wchar_t CP_CARD_CHANGE_PIN_FIRST[] = L"Change PIN First";

// Of .NET cards alone.
inline constexpr wchar_t CP_CARD_SERIALIZE[] = L"Card Serialization";
inline constexpr wchar_t CP_CARD_DESERIALIZE[] = L"Card Deserialization";
inline constexpr wchar_t CP_CARD_ZAP_DATA[] = L"Card Zap Data";
inline constexpr wchar_t CP_CARD_DATA_EVERYONE[] = L"Card Data Everyone";
inline constexpr wchar_t CP_CARD_DATA_USER[] = L"Card Data User";
inline constexpr wchar_t CP_CARD_DATA_ADMIN[] = L"Card Data Admin";
inline constexpr wchar_t CP_CARD_UNBLOCK_FP_SYNC[] = L"Unblock FP Synchro";
inline constexpr wchar_t CP_CARD_CACHE[] = L"Card Cache";

// A property of the card, whose flags name the container.
inline constexpr wchar_t CCP_CONTAINER_OBKG[] = L"Container OBKG";

inline constexpr wchar_t CCP_PIN_IDENTIFIER_EX[] = L"PIN Identifier Extended";
inline constexpr wchar_t CCP_TS_CONTAINER[] = L"TS Container";

}  // namespace vornik
