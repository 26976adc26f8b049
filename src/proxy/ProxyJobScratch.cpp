#include "proxy/ProxyJobScratch.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace kx::proxy {

ProxyJobScratch::~ProxyJobScratch()
{
    freeScalers();
}

void ProxyJobScratch::freeHdrScalers()
{
    sws_freeContext(hdrToBgra);
    hdrToBgra = nullptr;
    sws_freeContext(bgraToYuv);
    bgraToYuv = nullptr;
}

void ProxyJobScratch::freeScalers()
{
    sws_freeContext(mainScaler);
    mainScaler = nullptr;
    scalerSrcWidth = 0;
    scalerSrcHeight = 0;
    scalerSrcFormat = -1;
    freeHdrScalers();
}

} // namespace kx::proxy
