// The 3D mouse through libspnav: once per frame the pending daemon events are
// drained (at most MaxEventsPerFrame), their motion summed and the two
// buttons' state kept; the 3D-mouse test reads the result. libspnav ends the
// process when polled without an open connection, so nothing polls unless
// the open succeeded. No records are made.
#include <spnav.h>

#include "core/cLog.h"
#include "core/cVec.h"
#include "platform/cLinuxMainLocal.h"
#include "platform/cMain.h"

namespace quorl
{
cLinuxMain_3Dconnexion g_3Dconnexion;

void cLinuxMain_3Dconnexion::Init()
{
    Found = spnav_open() != -1;
    cStr text("Space Navigator daemon for 3Dconnexion devices: ");
    if (Found)
        text.Append("FOUND\r\n");
    else
        text.Append("NOT found\r\nInstall Space Navigator daemon with Terminal command:\r\n"
                    "sudo apt install spacenavd\r\n");
    text.Append('-', 65);
    cLog::TerminalMessage("%s", text.c_str());
}

void cLinuxMain_3Dconnexion::HandleEvents()
{
    if (!Found) return;
    cVec3 translation(0, 0, 0), rotation(0, 0, 0);
    spnav_event e;
    for (int n = 0; n < MaxEventsPerFrame && spnav_poll_event(&e) != 0; n++)
    {
        if (e.type == SPNAV_EVENT_BUTTON)
        {
            if (e.button.bnum != 0 && e.button.bnum != 1) continue;
            std::lock_guard<std::mutex> lock(Mutex);
            Buttons[e.button.bnum] = e.button.press;
        }
        else if (e.type == SPNAV_EVENT_MOTION)
        {
            translation += cVec3(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y),
                                 static_cast<float>(e.motion.z));
            rotation += cVec3(static_cast<float>(e.motion.rx), static_cast<float>(e.motion.ry),
                              static_cast<float>(e.motion.rz));
        }
    }
    std::lock_guard<std::mutex> lock(Mutex);
    Translation = translation;
    Rotation = rotation;
}

void cLinuxMain_3Dconnexion::Free()
{
    spnav_close();
}

void cMain_GetTdxState(cVec3* translation, cVec3* rotation, cVec<int, 2>* buttons)
{
    cLinuxMain_3Dconnexion& d = g_3Dconnexion;
    std::lock_guard<std::mutex> lock(d.Mutex);
    if (translation) *translation = d.Translation;
    if (rotation) *rotation = d.Rotation;
    if (buttons)
    {
        (*buttons)[0] = d.Buttons[0];
        (*buttons)[1] = d.Buttons[1];
    }
}

bool cMain_TdxTimeProportional()
{
    return false;
}
} // namespace quorl
