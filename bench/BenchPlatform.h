// The platform of the Qt timings: no dialogs, no cursor, and any message but the one a
// run may end with is a fault of the set-up, so it stops the program.
#pragma once

#include "Platform.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace mivo::bench {

class StrictPlatform final : public Platform {
public:
    explicit StrictPlatform(QString allowed = {}) : m_allowed(std::move(allowed)) {}

    void MessageBox(const QString& text, MessageIcon) override
    {
        if (!m_allowed.isEmpty() && text == m_allowed)
            return;
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        std::abort();
    }
    QString AskSaveFileName(const SaveFileRequest&) override { return {}; }
    QString AskOpenFileName(const QString&) override { return {}; }
    void DoWaitCursor(int) override {}

private:
    QString m_allowed;
};

// Writes the file whole or stops the program.
inline void WriteOrAbort(const QString& path, const std::vector<uint8_t>& bytes = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        std::abort();
}

} // namespace mivo::bench
