#pragma once
// Whether this test process runs under Wine, not on Windows itself (false on Linux). Wine does
// not check everything Windows checks (Schannel accepts any server certificate there): a test
// that finds itself under Wine leaves out what only Windows can show, and says so.

namespace vantorel::testing {

bool under_wine();

}  // namespace vantorel::testing
