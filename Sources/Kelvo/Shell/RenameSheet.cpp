/*
 * Builds a window-modal dialog around one line edit and passes its text to the owner's callback.
 * The callback's answer decides what follows: a reason is shown in red under the field and the
 * dialog stays open, while no reason accepts it. takingValidNames turns a plain action into such a
 * callback by putting the workspace's name check in front of it.
 */
#include "Kelvo/Shell/RenameSheet.h"

#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/SheetKeys.h"

#include <Editor/Localized.h>
#include <Editor/Model/Workspace.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

RenameSheet::RenameSheet(const QString& name, Commit onCommit, QWidget* window, const Words& words)
    : QDialog(window)
    , m_onCommit(std::move(onCommit))
{
    using Editor::Localized;
    setObjectName(QStringLiteral("RenameSheet"));
    setWindowModality(Qt::WindowModal);
    handKeysBackWhenFinished(*this);
    setWindowTitle(Localized::string(words.title));

    auto* title = new QLabel(Localized::string(words.title), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);

    m_field = new QLineEdit(name, this);
    m_field->setObjectName(QStringLiteral("RenameField"));
    m_field->setAccessibleName(m_field->objectName());
    m_field->setPlaceholderText(Localized::string(QStringLiteral("Name")));
    m_field->setFixedWidth(280);
    // The proposed name is selected whole, so the first key typed replaces it.
    m_field->selectAll();

    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("RenameRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setFixedWidth(280);
    ChromeText::setInk(m_refusal, Platform::systemColor(Platform::SystemColor::systemRed));
    m_refusal->hide();
    // A new name may be fine: the old reason goes as soon as it is edited.
    connect(m_field, &QLineEdit::textEdited, m_refusal, &QWidget::hide);

    auto* cancel = new QPushButton(Localized::string(QStringLiteral("Cancel")), this);
    // An auto-default button becomes the default while it has the focus; turned off here, Return
    // stays with the action button.
    cancel->setAutoDefault(false);
    cancel->setObjectName(QStringLiteral("Cancel"));
    m_renameButton = new QPushButton(Localized::string(words.action), this);
    // The untranslated key, so the object name does not vary with the language.
    m_renameButton->setObjectName(words.action);
    m_renameButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_renameButton, &QPushButton::clicked, this, &RenameSheet::commit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_renameButton);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(title);
    layout->addWidget(m_field);
    layout->addWidget(m_refusal);
    layout->addLayout(buttons);
}

RenameSheet::Commit RenameSheet::takingValidNames(const std::optional<QString>& fallback,
                                                  std::function<void(const QString&)> take)
{
    // The closure outlives this call, so it owns its copies of the fallback and the action.
    return [fallback, take = std::move(take)](const QString& name) -> std::optional<QString> {
        if (const auto valid = Editor::Workspace::validName(name, fallback); !valid)
            return valid.error().localizedDescription();
        // Passes on the name as typed, not the value the check returned.
        take(name);
        return std::nullopt;
    };
}

void RenameSheet::commit()
{
    const QString name = m_field->text();
    // An empty callback refuses nothing: the sheet just closes.
    if (m_onCommit) {
        if (const auto refused = m_onCommit(name)) {
            m_refusal->setText(*refused);
            m_refusal->show();
            m_field->setFocus();
            return;
        }
    }
    // Comes after the callback, so an owner that clears its rename target on finished() still has
    // it when the name arrives.
    accept();
}

} // namespace Kelvo
