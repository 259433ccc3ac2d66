// The Unicode identifier classes WGSL names are made of: XID_Start for the first code point
// (with '_' added by the reader), XID_Continue for the rest.
#pragma once

namespace gpu {

bool xid_start(char32_t c);
bool xid_continue(char32_t c);

}  // namespace gpu
