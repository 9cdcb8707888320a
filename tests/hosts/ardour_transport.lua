-- Transport steps for the scripts that drive ardour7-lua on the dummy
-- backend: the test puts this file ahead of a script.

AudioEngine:set_backend("None (Dummy)", "", "")

local function wait_for(ready, tenths)
  for i = 1, tenths do
    if ready() then return true end
    ARDOUR.LuaAPI.usleep(100000)
  end
  return ready()
end

-- Rolls from the start, recording on the armed tracks, until `frames`;
-- `rolling`, when given, is called once the transport moves.
function roll(frames, rolling)
  Session:goto_start(false)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  -- The dummy backend runs in real time, and the transport starts rolling
  -- a few seconds after it is asked to on a busy machine.
  if rolling then
    assert(wait_for(function () return Session:transport_sample() > 0 end, 600), "the transport did not start")
    rolling()
  end
  assert(wait_for(function () return Session:transport_sample() >= frames end, 600),
         "the transport did not roll far enough")
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  wait_for(function () return not Session:transport_rolling() end, 100)
  -- The takes' regions and files are made after the stop, off the audio thread.
  ARDOUR.LuaAPI.usleep(500000)
end

function set_armed(track, armed)
  track:rec_enable_control():set_value(armed and 1 or 0, PBD.GroupControlDisposition.NoGroup)
end
