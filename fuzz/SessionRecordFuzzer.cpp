// The session record's bytes through the reader. A record the reader takes
// is written back and must read again to the same value.

#include "FuzzSupport.h"

#include <Editor/Model/WorkspaceSession.h>

using namespace Editor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto session = WorkspaceSession::fromJson(bytes);
    if (!session)
        return 0;
    const QByteArray written = session->toJson();
    const auto again = WorkspaceSession::fromJson(written);
    Fuzz::check(again.has_value(), "a written session does not read back", QString::fromUtf8(written));
    Fuzz::check(*again == *session, "a session changed on writing and reading", QString::fromUtf8(written));
    return 0;
}
