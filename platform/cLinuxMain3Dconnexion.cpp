// The 3D mouse through libspnav: once per frame the pending daemon events are
// drained (at most MaxEventsPerFrame); the newest motion event is the
// device's deflection, held until the next one, the daemon hanging up or the
// device closing; the two buttons keep their last state. The 3D-mouse test
// reads the result. libspnav ends the process when polled without an open
// connection, so nothing polls unless the open succeeded. No records are made.
#include <poll.h>
#include <spnav.h>
#include <sys/socket.h>

#include <cstdio>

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
    fflush(stdout);
}

void cLinuxMain_3Dconnexion::Apply(const spnav_event& e)
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (e.type == SPNAV_EVENT_BUTTON)
    {
        if (e.button.bnum == 0 || e.button.bnum == 1) Buttons[e.button.bnum] = e.button.press;
    }
    else if (e.type == SPNAV_EVENT_MOTION)
    {
        // Each motion event is the whole deflection (the daemon's zero event
        // included), not a step: the newest replaces what was held.
        Translation = cVec3(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y),
                            static_cast<float>(e.motion.z));
        Rotation = cVec3(static_cast<float>(e.motion.rx), static_cast<float>(e.motion.ry),
                         static_cast<float>(e.motion.rz));
    }
    else if (e.type == SPNAV_EVENT_DEV && e.dev.op == SPNAV_DEV_RM)
    {
        Translation = cVec3(0, 0, 0); // a closed device sends no zero event
        Rotation = cVec3(0, 0, 0);
    }
}

namespace
{
// After the pending events are drained: the daemon's end of the socket is
// closed (libspnav keeps polling a dead socket and says nothing).
bool DaemonHungUp()
{
    const int fd = spnav_fd();
    if (fd < 0) return true;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char c;
    return (p.revents & POLLIN) && recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
} // namespace

void cLinuxMain_3Dconnexion::HandleEvents()
{
    if (!Found) return;
    spnav_event e;
    int n = 0;
    for (; n < MaxEventsPerFrame && spnav_poll_event(&e) != 0; n++)
        Apply(e);
    // A lost daemon sends no zero event: the held deflection goes with it,
    // and the dead connection is not polled again.
    if (n < MaxEventsPerFrame && DaemonHungUp())
    {
        Found = false;
        std::lock_guard<std::mutex> lock(Mutex);
        Translation = cVec3(0, 0, 0);
        Rotation = cVec3(0, 0, 0);
    }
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
