#version 330 core
// Cuts a layer (premultiplied, drawn into a scratch) to its mask: analytic half-plane, strip,
// circle and rounded rectangle, a distance texture for the named and SVG shapes, a polygon for
// custom paths, an optional second linear mask (the motion wipe), inversion and opacity.
in vec2 TexCoord;
in vec2 ContentTexCoord;
out vec4 FragColor;

const int kMaxMaskPathPoints = 128;
const float kOutsideDimAlpha = 0.25;

uniform sampler2D inputImageTexture;
uniform sampler2D maskShapeTex;

uniform mat3 u_maskUvFix;
uniform mat3 u_animMaskUvFix;
uniform float sourceWidth;
uniform float sourceHeight;
uniform int maskType;
uniform float maskCenterX;
uniform float maskCenterY;
uniform float maskAngle;
uniform float maskRadius;
uniform float maskGradualRadius;
uniform int maskForward;
uniform float texture_alpha;
uniform float maskRectHalfW;
uniform float maskRectHalfH;
uniform float maskCornerRadius;

uniform int animMaskEnabled;
uniform float animMaskCenterX;
uniform float animMaskCenterY;
uniform float animMaskAngle;
uniform float animMaskGradualRadius;
uniform int animMaskForward;

uniform mat3 maskShapeMatrix;
uniform float maskShapeFeatherHalfPx;
uniform float maskShapeUvPerPx;

uniform int maskPathPointCount;
uniform float maskPathPixelsPerUnit;
uniform vec4 maskPathBounds;
uniform vec3 maskPathInscribed;
uniform vec2 maskPathPoints[kMaxMaskPathPoints];

uniform int u_maskFullPreview;

float lineCoverage(float dist, float gradual)
{
    if (gradual <= 0.0)
        return dist >= 0.0 ? 1.0 : 0.0;
    return clamp((dist + gradual) / (2.0 * gradual), 0.0, 1.0);
}

float bandCoverage(float dist, float radius, float gradual)
{
    if (gradual <= 0.0)
        return dist <= radius ? 1.0 : 0.0;
    return clamp((radius + gradual - dist) / (2.0 * gradual), 0.0, 1.0);
}

float rectangleCoverage(float posX, float posY, float r)
{
    vec2 p = vec2(posX - maskCenterX, posY - maskCenterY);
    float lx = p.x * cos(r) + p.y * sin(r);
    float ly = -p.x * sin(r) + p.y * cos(r);
    float hw = max(maskRectHalfW, 0.0001);
    float hh = max(maskRectHalfH, 0.0001);
    float spread = maskGradualRadius;
    if (maskCornerRadius <= 0.0) {
        vec2 d = vec2(abs(lx) - hw, abs(ly) - hh);
        float dist = length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
        if (spread <= 0.0)
            return dist <= 0.0 ? 1.0 : 0.0;
        return clamp((spread - dist) / (2.0 * spread), 0.0, 1.0);
    }
    float cr = min(maskCornerRadius, min(hw, hh));
    vec2 q = vec2(abs(lx) - (hw - cr), abs(ly) - (hh - cr));
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - cr;
    if (spread <= 0.0)
        return dist <= 0.0 ? 1.0 : 0.0;
    float t = clamp((spread - dist) / (2.0 * spread), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

float maskShapeSdfAlpha()
{
    vec2 shapeUv = (maskShapeMatrix * vec3(TexCoord, 1.0)).xy;
    vec2 clamped = clamp(shapeUv, 0.0, 1.0);
    float sampleD = texture(maskShapeTex, clamped).r;
    float beyond = distance(shapeUv, clamped);
    float d = beyond > 0.0 ? max(sampleD, 0.0) + beyond : sampleD;
    float h = max(max(maskShapeFeatherHalfPx, 1.5) * maskShapeUvPerPx, 0.000001);
    float t = clamp((h - d) / (2.0 * h), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

float maskPathSignedDistance(vec2 q)
{
    int winding = 0;
    float best = 1e30;
    for (int i = 0; i < kMaxMaskPathPoints; ++i) {
        if (i >= maskPathPointCount)
            break;
        vec2 a = maskPathPoints[i];
        vec2 b = maskPathPoints[(i + 1 < maskPathPointCount) ? i + 1 : 0];
        float isLeft = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
        if (a.y <= q.y) {
            if (b.y > q.y && isLeft > 0.0)
                winding += 1;
        } else if (b.y <= q.y && isLeft < 0.0) {
            winding -= 1;
        }
        vec2 ab = b - a;
        float lenSq = dot(ab, ab);
        float t = lenSq > 1e-12 ? clamp(dot(q - a, ab) / lenSq, 0.0, 1.0) : 0.0;
        vec2 e = q - (a + t * ab);
        best = min(best, dot(e, e));
    }
    float d = sqrt(best);
    return winding != 0 ? d : -d;
}

float maskPathAlpha(float posX, float posY)
{
    if (maskPathPointCount < 3)
        return 1.0;
    vec2 q = vec2(posX, posY);
    float hw = max(maskGradualRadius / 2.0, 1.5 / max(maskPathPixelsPerUnit, 0.000001));
    vec2 outside = max(max(maskPathBounds.xy - q, q - maskPathBounds.zw), 0.0);
    if (length(outside) >= hw)
        return 0.0;
    if (maskPathInscribed.z > 0.0 && distance(q, maskPathInscribed.xy) <= maskPathInscribed.z - hw)
        return 1.0;
    float d = maskPathSignedDistance(q);
    float t = clamp((d + hw) / (2.0 * hw), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void main()
{
    vec4 colour = texture(inputImageTexture, ContentTexCoord);
    vec2 geomUv = (u_maskUvFix * vec3(TexCoord, 1.0)).xy;
    float posX = geomUv.x * sourceWidth;
    float posY = geomUv.y * sourceHeight;
    float r = radians(maskAngle);
    float g = 1.0;
    if (maskType == 1) {
        float dist = (posY - maskCenterY) * cos(r) - (posX - maskCenterX) * sin(r);
        g = lineCoverage(dist, maskGradualRadius);
    } else if (maskType == 2) {
        float dist = abs((posY - maskCenterY) * cos(r) - (posX - maskCenterX) * sin(r));
        g = bandCoverage(dist, maskRadius, maskGradualRadius);
    } else if (maskType == 3) {
        float dist = distance(vec2(posX, posY), vec2(maskCenterX, maskCenterY));
        g = bandCoverage(dist, maskRadius, maskGradualRadius);
    } else if (maskType == 4) {
        g = rectangleCoverage(posX, posY, r);
    } else if ((maskType >= 5 && maskType <= 24) || maskType == 5001) {
        g = maskShapeSdfAlpha();
    } else if (maskType == 20001) {
        g = maskPathAlpha(posX, posY);
    }
    g = clamp(g, 0.0, 1.0);
    if (maskForward != 0)
        g = 1.0 - g;
    if (animMaskEnabled != 0) {
        vec2 animUv = (u_animMaskUvFix * vec3(TexCoord, 1.0)).xy;
        float ax = animUv.x * sourceWidth;
        float ay = animUv.y * sourceHeight;
        float ra = radians(animMaskAngle);
        float d = (ay - animMaskCenterY) * cos(ra) - (ax - animMaskCenterX) * sin(ra);
        float a = lineCoverage(d, animMaskGradualRadius);
        if (animMaskForward != 0)
            a = 1.0 - a;
        g *= a;
    }
    if (u_maskFullPreview != 0)
        g = mix(kOutsideDimAlpha, 1.0, g);
    FragColor = colour * texture_alpha * g;
}
