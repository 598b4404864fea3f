// The little-endian codec for code above the platform layer. There is exactly one implementation, in
// platform/kernel/byte_order.h (header-only and host-free, because the platform layer decodes little-endian data
// too and may not include the foundation); this header only re-exports its names, so foundation, archive,
// retrieval, display, desktop and tools code includes the foundation header and never copies the codec.
#pragma once

#include "platform/kernel/byte_order.h"

using platform::AppendF32;
using platform::AppendI16;
using platform::AppendI32;
using platform::AppendU16;
using platform::AppendU32;
using platform::AppendU64;
using platform::ByteReader;
using platform::LoadF32;
using platform::LoadF64;
using platform::LoadI16;
using platform::LoadI32;
using platform::LoadI64;
using platform::LoadU16;
using platform::LoadU32;
using platform::LoadU64;
using platform::StoreF32;
using platform::StoreF64;
using platform::StoreI16;
using platform::StoreI32;
using platform::StoreI64;
using platform::StoreU16;
using platform::StoreU32;
using platform::StoreU64;
