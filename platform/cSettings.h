// The process-wide settings record that the shell, the renderer and the
// application share. Made zero-filled on first use under a thread-safe guard
// and never freed. Plain fields, no locking: GTK thread only.
#pragma once

#include <cstdint>

namespace quorl
{
class cSettings
{
  public:
    bool FullScreen;      // the window is wanted full screen; the frame follows it
    int32_t Option;       // set to 0 by the stroke test; nothing reads it
    bool GammaCorrection; // an sRGB framebuffer is wanted

    static cSettings* GetInstance();
};
} // namespace quorl
