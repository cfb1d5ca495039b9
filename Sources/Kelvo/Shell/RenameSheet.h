#pragma once

#include <QtWidgets/QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace Kelvo {

// The sheet in which a note or folder gets a new name, or a note about to
// be made gets its first one. It knows nothing of files: it hands the
// edited text, unchecked, to its owner's action. The title and the button
// say what the name is for ("Rename" unless told).
struct RenameSheetWords {
    QString title = QStringLiteral("Rename");  // a key of the string tables
    QString action = QStringLiteral("Rename"); // the default button's
};

class RenameSheet final : public QDialog {
    Q_OBJECT

public:
    using Words = RenameSheetWords;

    RenameSheet(const QString& name, std::function<void(const QString&)> onCommit, QWidget* window,
                const Words& words = Words());

    QLineEdit& field() const { return *m_field; }
    // Hands the field's text to the owner, then closes.
    void commit();

private:
    std::function<void(const QString&)> m_onCommit;
    QLineEdit* m_field;
    QPushButton* m_renameButton;
};

} // namespace Kelvo
