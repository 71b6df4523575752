// The secure-messaging key store: opens the "SMKeys" setting and hands out its public points.
#pragma once

#include "crypto/key_store_format.h"
#include "crypto/rsa.h"

namespace vornik {

// Parses a value and unwraps every entry. Any damage refuses it whole and leaves `store` as it was.
Status sm_conv_buf_to_keys(ByteView value, SM_KEYS& store);

// Empties a store. kErrWrongType for one of another version.
Status sm_free_keys(SM_KEYS& store);

inline size_t sm_get_keys_count(const SM_KEYS& store) { return store.entries.size(); }

// The size of a coordinate of an entry. kErrInvalidArgument for an index past the last.
Status sm_get_key_size(const SM_KEYS& store, size_t index, size_t& size);

// Views of the coordinates inside the store. kErrInvalidArgument for a bad index or when their size is not `size`.
Status sm_get_key(SM_KEYS& store, size_t index, size_t size, ByteView& x, ByteView& y);

// Unwraps one entry in place. kErrInvalidData unless it holds two authentic coordinates of that size.
Status sm_key_dencrypt(SM_KEY_ENTRY& entry, const RSA_KEY& unwrappingKey, size_t coordinateSize);

// The RSA-2048 key that unwraps the entries, from the "KeyStoreKey" credential.
Status rsaLoadKeyStoreKey(RSA_KEY& key);

}  // namespace vornik
