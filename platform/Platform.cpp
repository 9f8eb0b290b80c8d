// The replaceable platform and its headless default.
#include "Platform.h"

#include <cstdio>

namespace mivo {

namespace {

// Keeps one process-wide pointer to the platform in use, which starts at a headless object and is
// never null; SetPlatform swaps it without taking ownership, so a platform must outlive its use
// here.
class HeadlessPlatform final : public Platform {
public:
    void MessageBox(const QString& text, MessageIcon) override
    {
        std::fprintf(stderr, "mivo: %s\n", text.toLocal8Bit().constData());
    }
    QString AskSaveFileName(const SaveFileRequest&) override { return {}; }
    QString AskOpenFileName(const QString&) override { return {}; }
    void DoWaitCursor(int) override {}
};

HeadlessPlatform g_headless;
Platform* g_platform = &g_headless;

} // namespace

Platform& CurrentPlatform()
{
    return *g_platform;
}

Platform* SetPlatform(Platform* platform)
{
    // The headless default is reported as null, so passing the result back to SetPlatform restores
    // what was there.
    Platform* before = g_platform == &g_headless ? nullptr : g_platform;
    g_platform = platform ? platform : &g_headless;
    return before;
}

void ShowMessage(const QString& text, MessageIcon icon)
{
    CurrentPlatform().MessageBox(text, icon);
}

} // namespace mivo
