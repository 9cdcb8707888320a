-- Run by ardour7-lua after a prelude that sets `session_folder`, `step`
-- ("record" or "route"), `frames` (how far to roll) and `cases` (each:
-- name, inputs, strict).
-- Prints its findings, one a line, e.g. "Mono strict plug-in out 1 0".

AudioEngine:set_backend("None (Dummy)", "", "")

local AUDIO = ARDOUR.DataType("audio")
local MIDI = ARDOUR.DataType("midi")

local function roll()
  Session:goto_start(false)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  -- The dummy backend runs in real time, and the transport starts rolling
  -- a few seconds after it is asked to on a busy machine.
  for i = 1, 600 do
    if Session:transport_sample() >= frames then break end
    ARDOUR.LuaAPI.usleep(100000)
  end
  assert(Session:transport_sample() >= frames, "the transport did not roll far enough")
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  for i = 1, 100 do
    if not Session:transport_rolling() then break end
    ARDOUR.LuaAPI.usleep(100000)
  end
  -- The takes' regions and files are made after the stop, off the audio thread.
  ARDOUR.LuaAPI.usleep(500000)
end

local function set_armed(track, armed)
  track:rec_enable_control():set_value(armed and 1 or 0, PBD.GroupControlDisposition.NoGroup)
end

local function streams(count)
  return count:n_audio() .. " " .. count:n_midi()
end

-- One audio track per case, recording the dummy input: Ardour's Lua imports
-- no files, so the test puts the voice into the takes afterwards.
local function record()
  assert(create_session(session_folder, "session", 44100), "no session")
  for _, case in ipairs(cases) do
    local track = Session:new_audio_track(case.inputs, 2, nil, 1, case.name, ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, true):front()
    assert(track:name() == case.name, "the track is called " .. track:name())
    set_armed(track, true)
  end
  roll()
end

-- Each track gets the plug-in and plays its take; its MIDI output goes to a
-- MIDI track of its own, armed, which records what arrives.
local function route()
  assert(load_session(session_folder, "session"), "not opened")
  for _, case in ipairs(cases) do
    local track = Session:route_by_name(case.name):to_track()
    set_armed(track, false)
    track:set_strict_io(case.strict)
    local plugin = ARDOUR.LuaAPI.new_plugin(Session, "urn:orvelin:varov", ARDOUR.PluginType.LV2, "")
    assert(not plugin:isnil(), "the plug-in was not found")
    assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in was not added")
    local insert = plugin:to_insert()
    print(case.name .. " plug-in out " .. streams(insert:output_streams()))
    print(case.name .. " track out " .. streams(track:output():n_ports()))
    if case.strict then
      -- Strict I/O passes on only the streams the track takes in: a MIDI
      -- input port gives the plug-in's MIDI output a stream to go out on.
      assert(track:input():add_port("", nil, MIDI) == 0, "no MIDI input port")
      print(case.name .. " with a MIDI input plug-in out " .. streams(insert:output_streams()))
      print(case.name .. " with a MIDI input track out " .. streams(track:output():n_ports()))
    end
    local right = insert:output_map(0):get(AUDIO, 1)
    print(case.name .. " right output " .. (right == 4294967295 and "dropped" or "kept"))

    local notes = Session:new_midi_track(ARDOUR.ChanCount(MIDI, 1), ARDOUR.ChanCount(AUDIO, 2), false, ARDOUR.PluginInfo(),
                                         nil, nil, 1, case.name .. " notes", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, false):front()
    local out = track:output():midi(0)
    if not out:isnil() then
      assert(out:connect(notes:input():midi(0):name()) == 0, "not connected")
      print(case.name .. " MIDI goes to " .. notes:name())
    end
    set_armed(notes, true)
  end
  roll()
end

if step == "record" then record() else route() end
Session:save_state("", false, false, false, false, false)
close_session()
