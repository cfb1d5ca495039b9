#pragma once

#include "Kelvo/Settings/SettingsForm.h"

#include <Editor/Settings/EditorSettings.h>

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

#include <iterator>

// Controls bound to one field of the settings both ways: the control shows
// the field's value and follows every change of it, whoever makes it (the
// menus, the automation channel, the other tab), and the user's change is
// written to the field at once. The settings store themselves; a control
// keeps no copy. A value shown because the field changed is never written
// back.
namespace Kelvo::SettingsBindings {

template <typename Value> struct Field {
    Value (Editor::EditorSettings::*get)() const;
    void (Editor::EditorSettings::*set)(Value);
    void (Editor::EditorSettings::*changed)();
};

// The field of `EditorSettings` named `name`, written with `Setter`.
#define KELVO_SETTINGS_FIELD(Type, name, Setter)                                                                       \
    ::Kelvo::SettingsBindings::Field<Type>                                                                             \
    {                                                                                                                  \
        &::Editor::EditorSettings::name, &::Editor::EditorSettings::Setter, &::Editor::EditorSettings::name##Changed   \
    }

// A switch; named after its field for tests and the view-tree dump.
QCheckBox* toggle(Editor::EditorSettings& settings, const Field<bool>& field, const QString& name);
// A text field written on every edit, nothing checked or trimmed.
QLineEdit* textField(Editor::EditorSettings& settings, const Field<QString>& field, const QString& name);

// All choices side by side, in the order of `cases`.
template <typename Enum, std::size_t count>
SettingsForm::SegmentedPicker* segmented(Editor::EditorSettings& settings, const Field<Enum>& field,
                                         const Enum (&cases)[count], QString (*label)(Enum), const QString& name)
{
    QStringList labels;
    for (const Enum value : cases)
        labels << label(value);
    auto* picker = new SettingsForm::SegmentedPicker(labels);
    picker->setObjectName(name);
    const auto show = [picker, &settings, field, &cases] {
        const Enum value = (settings.*field.get)();
        for (std::size_t index = 0; index < count; ++index)
            if (cases[index] == value)
                picker->setCurrentIndex(int(index));
    };
    show();
    QObject::connect(&settings, field.changed, picker, show);
    QObject::connect(picker, &SettingsForm::SegmentedPicker::activated, picker, [&settings, field, &cases](int index) {
        if (index >= 0 && std::size_t(index) < count && (settings.*field.get)() != cases[index])
            (settings.*field.set)(cases[index]);
    });
    return picker;
}

} // namespace Kelvo::SettingsBindings
