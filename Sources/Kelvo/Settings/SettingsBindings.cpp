/*
 * Creates a checkbox or a line edit and ties it to a settings field through the field's getter,
 * setter and change signal. A show step copies the field into the control with signals blocked,
 * and user input goes through the setter only if it differs.
 */
#include "Kelvo/Settings/SettingsBindings.h"

namespace Kelvo::SettingsBindings {

QCheckBox* toggle(Editor::EditorSettings& settings, const Field<bool>& field, const QString& name)
{
    auto* box = new QCheckBox;
    box->setObjectName(name);
    // The field is captured by value because callers may pass a temporary, while the settings are
    // captured by reference and must outlive the control.
    const auto show = [box, &settings, field] {
        const QSignalBlocker quiet(box);
        box->setChecked((settings.*field.get)());
    };
    show();
    QObject::connect(&settings, field.changed, box, show);
    QObject::connect(box, &QCheckBox::toggled, box, [&settings, field](bool on) {
        if ((settings.*field.get)() != on)
            (settings.*field.set)(on);
    });
    return box;
}

QLineEdit* textField(Editor::EditorSettings& settings, const Field<QString>& field, const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMinimumWidth(220);
    const auto show = [edit, &settings, field] {
        const QString value = (settings.*field.get)();
        // Rewriting the same text would move the caret while the user types.
        if (edit->text() != value) {
            const QSignalBlocker quiet(edit);
            edit->setText(value);
        }
    };
    show();
    QObject::connect(&settings, field.changed, edit, show);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [&settings, field](const QString& text) {
        if ((settings.*field.get)() != text)
            (settings.*field.set)(text);
    });
    return edit;
}

} // namespace Kelvo::SettingsBindings
