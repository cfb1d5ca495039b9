#pragma once

#include <QtCore/QString>

namespace MarkdownEngine {
struct MarkdownEditorConfiguration;
}

namespace Kelvo {

// The editor configuration in force, as dump lines.
class ConfigurationDump {
public:
    ConfigurationDump() = delete;

    static QString describe(const MarkdownEngine::MarkdownEditorConfiguration& configuration);
};

} // namespace Kelvo
