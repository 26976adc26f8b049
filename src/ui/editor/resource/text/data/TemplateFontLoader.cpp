#include "ui/editor/resource/text/data/TemplateFontLoader.h"

#include "utils/Paths.h"

#include <QFontDatabase>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <map>
#include <string>

namespace kx::text {

namespace {

std::map<std::string, FontChoice>& templateFontCache()
{
    static std::map<std::string, FontChoice> cache;
    return cache;
}

int g_registrations = 0;

} // namespace

FontChoice registerTemplateFont(const std::filesystem::path& fontFile)
{
    const std::string key = pathToUtf8(fontFile);
    auto& cache = templateFontCache();
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    ++g_registrations;
    const int id = QFontDatabase::addApplicationFont(toQString(fontFile));
    if (id < 0) {
        spdlog::error("registerTemplateFont: addApplicationFont failed for '{}'", key);
        return cache[key] = {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        spdlog::error("registerTemplateFont: no families registered for '{}'", key);
        return cache[key] = {};
    }
    FontChoice choice;
    choice.family = families.constFirst();
    const QStringList styles = QFontDatabase::styles(choice.family);
    if (!styles.isEmpty())
        choice.style = styles.constFirst();
    return cache[key] = choice;
}

int templateFontRegistrations()
{
    return g_registrations;
}

} // namespace kx::text
