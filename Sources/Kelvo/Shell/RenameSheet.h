#pragma once

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Kelvo {

// The sheet in which a note or folder gets a new name, or a note or folder
// about to be made gets its first one. It hands the edited text, unchecked,
// to its owner's action, which may refuse it with the reason; the sheet
// then stays open with the reason under the field and the text as typed.
// The title and the button say what the name is for ("Rename" unless told).
struct RenameSheetWords {
    QString title = QStringLiteral("Rename");  // a key of the string tables
    QString action = QStringLiteral("Rename"); // the default button's
};

class RenameSheet final : public QDialog {
    Q_OBJECT

public:
    using Words = RenameSheetWords;

    // What the owner's action says of a name: why it refused it, or
    // nothing when it took it.
    using Commit = std::function<std::optional<QString>(const QString&)>;

    RenameSheet(const QString& name, Commit onCommit, QWidget* window, const Words& words = Words());

    // The action of a sheet whose name becomes a file's or folder's: a name
    // none may take is refused with the workspace's reason before `take`
    // sees it; a blank one is taken as typed when there is a `fallback`.
    static Commit takingValidNames(const std::optional<QString>& fallback, std::function<void(const QString&)> take);

    QLineEdit& field() const { return *m_field; }
    // The owner's last refusal; hidden while there is none.
    QLabel& refusal() const { return *m_refusal; }
    // Hands the field's text to the owner, then closes unless it was refused.
    void commit();

private:
    Commit m_onCommit;
    QLineEdit* m_field;
    QLabel* m_refusal;
    QPushButton* m_renameButton;
};

} // namespace Kelvo
