/*
 * Turns a choice of colours into what the diagram page needs (a theme name, theme variables and a
 * background) and into the text that tells cached pictures apart. DiagramAppearance holds either a
 * palette or one of two fixed markers, and each of its methods asks the variant which it is. With
 * a palette, variables() and key() pass the work on to DiagramPalette; otherwise fixed values are
 * returned. Nothing here checks that the colour texts are valid.
 */
#include "Editor/Rendering/DiagramPalette.h"

namespace Editor {

// The result becomes part of the disk cache's identity, so changing the order or the set of fields
// here leaves existing entries unfound. A light palette starts with "l:", which cannot be mistaken
// for the plain "light" of DiagramAppearance::key().
QString DiagramPalette::key() const
{
    return QStringList{
        isDark ? QStringLiteral("d") : QStringLiteral("l"), background, text, fill, border, line, soft, accent}
        .join(u':');
}

// The table points at this palette's own fields and lives only for the call; the returned map
// holds strings of its own. One field colours many parts, so changing `soft`, say, moves clusters,
// notes and finished tasks together.
std::map<QString, QString> DiagramPalette::themeVariables() const
{
    // Mermaid's variable name, then the palette field it takes.
    const std::pair<const char*, const QString*> table[] = {
        {"background", &background},
        {"primaryColor", &fill},
        {"primaryTextColor", &text},
        {"primaryBorderColor", &border},
        {"secondaryColor", &soft},
        {"secondaryTextColor", &secondaryText},
        {"tertiaryColor", &soft},
        {"tertiaryTextColor", &secondaryText},
        {"lineColor", &line},
        {"textColor", &text},
        {"mainBkg", &fill},
        {"nodeBorder", &border},
        {"nodeTextColor", &text},
        {"clusterBkg", &soft},
        {"clusterBorder", &border},
        {"titleColor", &text},
        {"edgeLabelBackground", &background},
        {"labelBackground", &background},
        {"labelTextColor", &text},
        {"signalColor", &line},
        {"signalTextColor", &text},
        {"actorBkg", &fill},
        {"actorBorder", &border},
        {"actorTextColor", &text},
        {"actorLineColor", &line},
        {"noteBkgColor", &soft},
        {"noteBorderColor", &border},
        {"noteTextColor", &text},
        {"activationBkgColor", &soft},
        {"activationBorderColor", &accent},
        {"sequenceNumberColor", &background},
        {"sectionBkgColor", &fill},
        {"altSectionBkgColor", &background},
        {"sectionBkgColor2", &soft},
        {"taskBkgColor", &fill},
        {"taskBorderColor", &border},
        {"taskTextColor", &text},
        {"taskTextDarkColor", &text},
        {"taskTextOutsideColor", &text},
        {"taskTextLightColor", &text},
        {"activeTaskBkgColor", &accent},
        {"activeTaskBorderColor", &accent},
        {"doneTaskBkgColor", &soft},
        {"doneTaskBorderColor", &border},
        {"critBkgColor", &accent},
        {"critBorderColor", &accent},
        {"gridColor", &border},
        {"todayLineColor", &accent},
        {"cScale0", &fill},
        {"cScale1", &soft},
        {"cScale2", &accent},
        {"pie1", &fill},
        {"pie2", &soft},
        {"pie3", &accent},
        {"pie4", &border},
        {"pieTitleTextColor", &text},
        {"pieSectionTextColor", &text},
        {"pieLegendTextColor", &text},
        {"pieStrokeColor", &background},
        {"pieOuterStrokeColor", &border},
        {"errorBkgColor", &fill},
        {"errorTextColor", &text},
        {"git0", &fill},
        {"git1", &soft},
        {"git2", &accent},
        {"git3", &border},
        {"gitBranchLabel0", &text},
        {"gitBranchLabel1", &text},
        {"gitBranchLabel2", &text},
        {"gitBranchLabel3", &text},
    };
    std::map<QString, QString> result;
    // Added apart from the table because it comes from a bool, not a colour field; with the
    // table's 70 rows it makes 71 entries.
    result.emplace(QStringLiteral("darkMode"), isDark ? QStringLiteral("true") : QStringLiteral("false"));
    // emplace keeps the first value for a name, so a second row with the same name would be
    // ignored without notice.
    for (const auto& [name, field] : table)
        result.emplace(QString::fromLatin1(name), *field);
    return result;
}

// "base" is the Mermaid theme meant to be customised through variables, so it goes with the
// palette that variables() expands. The last branch here, in background() and in key() takes
// whatever is neither palette nor Light, so a new alternative in the variant would pass for Dark
// until all three are changed.
QString DiagramAppearance::theme() const
{
    if (std::holds_alternative<DiagramPalette>(value))
        return QStringLiteral("base");
    return std::holds_alternative<Light>(value) ? QStringLiteral("default") : QStringLiteral("dark");
}

QJsonObject DiagramAppearance::variables() const
{
    // Stays empty for Light and Dark, which leaves Mermaid's own theme colours as they are.
    QJsonObject result;
    if (const auto* palette = std::get_if<DiagramPalette>(&value))
        for (const auto& [name, colour] : palette->themeVariables())
            result.insert(name, colour);
    return result;
}

QString DiagramAppearance::background() const
{
    // The same field also feeds the "background" variable, so the page and the diagram agree.
    if (const auto* palette = std::get_if<DiagramPalette>(&value))
        return palette->background;
    return std::holds_alternative<Light>(value) ? QStringLiteral("#FFFFFF") : QStringLiteral("#333333");
}

QString DiagramAppearance::key() const
{
    // Two palettes with different keys get separate pictures, even when both are dark.
    if (const auto* palette = std::get_if<DiagramPalette>(&value))
        return palette->key();
    return std::holds_alternative<Light>(value) ? QStringLiteral("light") : QStringLiteral("dark");
}

} // namespace Editor
