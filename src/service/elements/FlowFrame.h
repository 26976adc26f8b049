#pragma once
// Mockup frames ("flowframe" assets): the manifest reader and the builder of a frame's mask SVG,
// plus the suffix rules of prepared element assets. Pure functions (they only log); any thread.
#include "service/elements/ElementsRecords.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kx {

// One element of a mockup manifest. type: 0 and 4 placeholder slot (svg gives its outline),
// 1 vector decoration (svg), 2 bitmap decoration (src names its picture), 3 kept, not drawn.
struct FlowFrameElement {
    int type = 0;
    QString uuid;
    double centerX = 0;
    double centerY = 0;
    double width = 0;
    double height = 0;
    double radians = 0;
    QString svg;
    QString src;
};

// The mockup baker's name of a manifest element.
using FlowFrameLayer = FlowFrameElement;

struct FlowFrameManifest {
    double width = 0; // design box, > 0 once parsed
    double height = 0;
    std::vector<FlowFrameElement> elements; // drawing order, never empty once parsed
};

// None when the root is no object, the design box is not positive or no element of a modelled
// type (0 to 4) remains; other types are skipped with a warning.
std::optional<FlowFrameManifest> parseFlowFrameManifest(const QByteArray& bytes);

// A complete SVG document of the manifest's slot shapes mapped onto their boxes; "" when there is
// no usable slot.
QString flowFrameMaskSvg(const FlowFrameManifest& manifest);

// The element's suffix in lower case, "flowsvg" turned into "svg" (the kind of the prepared file).
QString elementsLocalSuffix(const ElementsMaterial& material);
// True for the enciphered kinds "svg", "flowsvg" and "flowframe" (any case).
bool elementsAssetNeedsDecryption(const ElementsMaterial& material);

// Other spellings of the two suffix rules.
inline QString preparedElementsSuffix(const ElementsMaterial& material)
{
    return elementsLocalSuffix(material);
}
inline bool elementsSuffixNeedsCreationTime(const ElementsMaterial& material)
{
    return elementsAssetNeedsDecryption(material);
}

} // namespace kx
