#include "ui/theme/UiFonts.h"

#include <QFont>
#include <QFontDatabase>

#include <spdlog/spdlog.h>

namespace kx {

QStringList uiFontFamilies()
{
    return { QStringLiteral("NotoSansUI"), QStringLiteral("NotoSansSCSubsetUI"), QStringLiteral("NotoSansTCSubsetUI"),
        QStringLiteral("NotoSansJPSubsetUI"), QStringLiteral("NotoSansKRSubsetUI"), QStringLiteral("NotoSansThaiUI"),
        QStringLiteral("NotoSansDevanagariUI") };
}

QStringList uiFontFallbacks(const QString& uiFamily)
{
    if (uiFamily == QStringLiteral("NotoSansSCSubsetUI"))
        return { QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans") };
    if (uiFamily == QStringLiteral("NotoSansTCSubsetUI"))
        return { QStringLiteral("Noto Sans CJK TC"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans") };
    if (uiFamily == QStringLiteral("NotoSansJPSubsetUI"))
        return { QStringLiteral("Noto Sans CJK JP"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans") };
    if (uiFamily == QStringLiteral("NotoSansKRSubsetUI"))
        return { QStringLiteral("Noto Sans CJK KR"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans") };
    if (uiFamily == QStringLiteral("NotoSansThaiUI"))
        return { QStringLiteral("Noto Sans Thai"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") };
    if (uiFamily == QStringLiteral("NotoSansDevanagariUI"))
        return { QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") };
    return { QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") };
}

QStringList installUiFontSubstitutions()
{
    const QStringList installed = QFontDatabase::families();
    QStringList substituted;
    for (const QString& family : uiFontFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive))
            continue;
        QStringList available;
        for (const QString& candidate : uiFontFallbacks(family)) {
            if (installed.contains(candidate, Qt::CaseInsensitive))
                available.append(candidate);
        }
        if (available.isEmpty()) {
            spdlog::warn("UI font '{}' is not installed and has no installed fallback", family.toStdString());
            continue;
        }
        QFont::insertSubstitutions(family, available);
        substituted.append(family);
    }
    return substituted;
}

} // namespace kx
