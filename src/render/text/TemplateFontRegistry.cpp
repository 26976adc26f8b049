#include "render/text/TemplateFontRegistry.h"

#include "utils/Paths.h"

#include <QFontDatabase>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <map>
#include <mutex>
#include <string>

namespace kx::text {

namespace {

std::map<std::string, FontChoice>& templateFontCache()
{
    static std::map<std::string, FontChoice> cache;
    return cache;
}

std::mutex g_mutex;
int g_registrations = 0;

} // namespace

FontChoice registerTemplateFont(const std::filesystem::path& fontFile)
{
    const std::string key = pathToUtf8(fontFile);
    std::lock_guard lock(g_mutex);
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
    std::lock_guard lock(g_mutex);
    return g_registrations;
}

} // namespace kx::text
