/*
 * Builds the search field above the file list and keeps it in step with the folder search model.
 * Typing, menu choices and keys go to the model; its change signals come back to `refresh`, which
 * sets the spinner, clear button, options symbol and menu checks from the model's values. Because
 * the model holds the query and the options, the widgets here are set from it and not from each
 * other. Closing is left to the callback given at construction.
 */
#include "Kelvo/Sidebar/FolderSearch/FolderSearchBox.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtGui/QActionGroup>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace Kelvo {

using Editor::Localized;

namespace {

// The smallest spinning indicator: an arc turning while shown.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
        m_timer.setInterval(80);
        // Twelve steps of 30 degrees at 80 ms each, so one turn takes a little under a second.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }
    QColor ink;

protected:
    // The timer runs between show and hide, so `setVisible` in `refresh` is all it takes to start
    // and stop the animation.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes
        // the arc turn clockwise, and the span of 270 degrees leaves a quarter open so the turning
        // can be seen.
        painter.drawArc(QRectF(2, 2, 10, 10), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A borderless symbol button of a fixed frame.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, int frame, int symbolSize, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_symbolSize(symbolSize)
    {
        setFixedSize(frame, frame);
        // A click must not take the keyboard focus from the search field.
        setFocusPolicy(Qt::NoFocus);
    }
    QColor ink;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const double size = m_symbolSize;
        // Centres the symbol in the frame: 11 in a frame of 18 leaves 3.5 on each side.
        ChromePainting::paintSymbol(painter, QRectF((width() - size) / 2, (height() - size) / 2, size, size), m_symbol,
                                    ink);
    }

private:
    QString m_symbol;
    int m_symbolSize;
};

} // namespace

FolderSearchBox::FolderSearchBox(Editor::FolderSearchModel& search, const Editor::KelvoTheme& theme,
                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_search(search)
    , m_theme(theme)
    , m_onClose(std::move(onClose))
    , m_field(new QLineEdit(this))
    , m_spinner(new Spinner(this))
    , m_clear(new SymbolButton(Editor::KelvoSymbol::clearField, 18, 11, this))
    , m_options(new QToolButton(this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("folder-search-box"));
    setFixedHeight(30);
    auto* layout = new QHBoxLayout(this);
    // The 26 on the left are the magnifier's offset, its width and a gap. `paintEvent` draws it at
    // 9 with a width of 11, so these numbers have to change together.
    layout->setContentsMargins(9 + 11 + 6, 0, 3, 0); // the magnifier is painted in the first 20 points
    layout->setSpacing(6);

    const QString placeholder = Localized::string(QStringLiteral("Search folders, notes and contents"));
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    m_field->setObjectName(QStringLiteral("folder-search-field"));
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    m_field->setFont(font);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    // Lets `eventFilter` see the field's keys before the field handles them, and its focus
    // changes, which the border painted here depends on.
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_spinner);

    const QString clear = Localized::string(QStringLiteral("Clear Search"));
    m_clear->setToolTip(clear);
    m_clear->setAccessibleName(clear);
    m_clear->setObjectName(QStringLiteral("Clear Search"));
    // The button does not touch the query itself; what closing means is up to the callback.
    connect(static_cast<QAbstractButton*>(m_clear), &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    layout->addWidget(m_clear);

    const QString options = Localized::string(QStringLiteral("Search Options"));
    m_options->setToolTip(options);
    m_options->setAccessibleName(options);
    m_options->setObjectName(QStringLiteral("Search Options"));
    m_options->setAutoRaise(true);
    m_options->setFixedSize(22, 22);
    m_options->setIconSize(QSize(11, 11));
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setStyleSheet(
        QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    m_options->setMenu(m_menu);
    m_options->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_options);

    // `textEdited` comes from the user's edits and not from `setText`, so the write-back in the
    // `queryChanged` handler below does not return here as a new edit.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_search.setQuery(text); });
    connect(&search, &Editor::FolderSearchModel::queryChanged, this, [this] {
        // `setText` moves the cursor to the end. Without this test, typing in the middle of the
        // query would throw the cursor there after each character.
        if (m_field->text() != m_search.query())
            m_field->setText(m_search.query());
        refresh();
    });
    connect(&search, &Editor::FolderSearchModel::focusRequestChanged, this,
            [this] { m_field->setFocus(Qt::OtherFocusReason); });
    // These signals share one signature, so their member pointers fit in one list and get the same
    // handler.
    for (const auto signal :
         {&Editor::FolderSearchModel::isSearchingChanged, &Editor::FolderSearchModel::scopeChanged,
          &Editor::FolderSearchModel::exactPhraseChanged, &Editor::FolderSearchModel::caseSensitiveChanged,
          &Editor::FolderSearchModel::regularExpressionChanged})
        connect(&search, signal, this, [this] { refresh(); });
    m_field->setText(search.query());
    // The menu has to exist before `refresh`, which sets the checks on its actions.
    rebuildMenu();
    refresh();
}

void FolderSearchBox::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    refresh();
}

bool FolderSearchBox::optionsAreDefault() const
{
    return m_search.scope() == Editor::WorkspaceSearchScope::all && !m_search.exactPhrase() && !m_search.caseSensitive()
           && !m_search.regularExpression();
}

void FolderSearchBox::rebuildMenu()
{
    // An action group is exclusive by default, so the scopes behave as radio items. The toggles
    // further down stay outside it and switch independently.
    auto* scopes = new QActionGroup(m_menu);
    const std::pair<const char*, Editor::WorkspaceSearchScope> items[] = {
        {"Names and Contents", Editor::WorkspaceSearchScope::all},
        {"Names", Editor::WorkspaceSearchScope::names},
        {"Contents", Editor::WorkspaceSearchScope::contents},
    };
    m_menu->addSection(Localized::string(QStringLiteral("Search Scope")));
    for (const auto& [title, scope] : items) {
        QAction* action = m_menu->addAction(Localized::string(QString::fromUtf8(title)));
        // The untranslated title is the object name, so `refreshMenu` can find an action by it in
        // any interface language.
        action->setObjectName(QString::fromUtf8(title));
        action->setCheckable(true);
        // The data holds the scope and also marks the action as a scope item: `refreshMenu` tells
        // scopes from toggles by whether data is set.
        action->setData(int(scope));
        scopes->addAction(action);
        connect(action, &QAction::triggered, this, [this, scope] { m_search.setScope(scope); });
    }
    m_menu->addSeparator();
    const auto toggle = [this](const char* title, void (Editor::FolderSearchModel::*setter)(bool)) {
        QAction* action = m_menu->addAction(Localized::string(QString::fromUtf8(title)));
        action->setObjectName(QString::fromUtf8(title));
        action->setCheckable(true);
        // `triggered` follows a user's choice but not `setChecked`, so `refreshMenu` can set the
        // checks without calling the setters.
        connect(action, &QAction::triggered, this, [this, setter](bool on) { (m_search.*setter)(on); });
    };
    toggle("Exact phrase", &Editor::FolderSearchModel::setExactPhrase);
    toggle("Match case", &Editor::FolderSearchModel::setCaseSensitive);
    toggle("Regular expression", &Editor::FolderSearchModel::setRegularExpression);
}

void FolderSearchBox::refreshMenu()
{
    // The section title and the separator are actions too. They have neither data nor one of the
    // names below, so they pass through unchanged.
    for (QAction* action : m_menu->actions()) {
        const QString name = action->objectName();
        // Keeps the changes below from being announced. Each scope action is given its own checked
        // state here, on or off, rather than leaving the group to uncheck the others.
        const QSignalBlocker blocker(action);
        if (action->data().isValid())
            action->setChecked(action->data().toInt() == int(m_search.scope()));
        else if (name == QStringLiteral("Exact phrase")) {
            action->setChecked(m_search.exactPhrase());
            // Only the control greys out; the stored value stays as it was.
            action->setEnabled(!m_search.regularExpression());
        } else if (name == QStringLiteral("Match case"))
            action->setChecked(m_search.caseSensitive());
        else if (name == QStringLiteral("Regular expression"))
            action->setChecked(m_search.regularExpression());
    }
}

// Brings all the widgets in line with the model and the theme. It reads both afresh, so it can be
// called at any time once the constructor has built the menu.
void FolderSearchBox::refresh()
{
    const QColor secondary = ChromeColors::secondaryInk(&m_theme);
    const QColor accent = ChromeColors::accent(&m_theme);
    m_spinner->setVisible(m_search.isSearching());
    // The header holds this as a plain QWidget because Spinner is local to this file. The cast
    // relies on the type created in the constructor, as does the one for the clear button.
    static_cast<Spinner*>(m_spinner)->ink = secondary;
    m_clear->setVisible(!m_search.query().isEmpty());
    static_cast<SymbolButton*>(m_clear)->ink = secondary;
    const QColor optionsInk = optionsAreDefault() ? secondary : accent;
    // The 11 wide symbol sits in the middle of a 22 wide pixmap, at (22 - 11) / 2 = 5.5.
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        ChromePainting::paintSymbol(painter, QRectF(5.5, 5.5, 11, 11), Editor::KelvoSymbol::searchOptions, optionsInk);
    }
    m_options->setIcon(QIcon(pixmap));
    // The pixmap brings its own margin, so the icon must be shown at the full 22. At the 11 set in
    // the constructor the symbol would shrink to half its size.
    m_options->setIconSize(QSize(22, 22));
    m_options->setProperty("accented", !optionsAreDefault());
    refreshMenu();
    update();
}

// Returning true swallows a key, false hands it on to the field. The focus events are merely
// noticed here and still reach the field.
bool FolderSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return opens the highlighted row; when the model reports that nothing was activated, it
        // runs the search instead.
        if (!m_search.activateHighlighted())
            m_search.run();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Without an active search there are no rows to walk, so the arrows keep their usual
        // meaning in the field.
        if (!m_search.isActive())
            return false;
        m_search.moveHighlight(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Escape: {
        // Read before the callback, which may change the query. Escape on a filled field thus
        // closes and leaves the focus alone, while on an empty one it also gives up the focus.
        const bool wasEmpty = m_search.query().isEmpty();
        if (m_onClose)
            m_onClose();
        if (wasEmpty)
            m_field->clearFocus();
        return true;
    }
    default:
        return false;
    }
}

void FolderSearchBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches a focus request made before this box existed, whose signal nothing here could
    // receive. The count is at least 1 once a request has been made.
    if (m_search.focusRequest() >= 1 && m_search.isActive())
        m_field->setFocus(Qt::OtherFocusReason);
}

void FolderSearchBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_field->hasFocus();
    const QColor accent = ChromeColors::accent(&m_theme);
    QPainterPath shape;
    // Moved in by half a unit so that the one unit wide border lies wholly inside the widget
    // instead of being cut at its edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(shape, ChromeColors::field(&m_theme));
    const QColor border = focused ? accent : ChromeColors::hairline(&m_theme);
    painter.setPen(QPen(ChromeColors::withAlpha(border, 0.6), 1));
    painter.drawPath(shape);
    // Centred by height: at 30 the 11 high symbol starts at 9.5. The left offset and width match
    // the layout's left margin.
    ChromePainting::paintSymbol(painter, QRectF(9, height() / 2.0 - 5.5, 11, 11), Editor::KelvoSymbol::search,
                                focused ? accent : ChromeColors::secondaryInk(&m_theme));
}

} // namespace Kelvo
