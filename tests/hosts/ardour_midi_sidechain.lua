-- Run by ardour7-lua after ardour_transport.lua and a prelude that sets
-- `session_folder`, `step` ("record", "route" or "reopen"), `frames` (how far
-- to roll, and the melody's length) and `notes` (each: note, start and end in
-- seconds).
-- "record" makes the session: a stereo track "Voice" and a MIDI track
-- "Melody", both recording (the test puts the voice into the audio take).
-- "route" puts the plug-in on "Voice", gives it a sidechain with a MIDI
-- port fed by "Melody"'s output, wires that port to the plug-in's MIDI input
-- and writes the notes into "Melody"'s region. Prints its findings, one a
-- line, e.g. "sidechain ports 1 1". "reopen" tells what the saved session kept.

local MIDI = ARDOUR.DataType("midi")

-- Ardour's virtual keyboard: a MIDI output of Ardour's own that any thread
-- may send to.
local function keyboard()
  local _, found = Session:engine():get_ports(MIDI, ARDOUR.PortList())
  for port in found[2]:iter() do
    if port:name():find("x%-virtual%-keyboard$") then return port:to_asyncmidiport() end
  end
  error("no virtual keyboard port")
end

local function send(port, bytes)
  local parser = ARDOUR.RawMidiParser()
  for _, byte in ipairs(bytes) do
    if parser:process_byte(byte) then port:write(parser:midi_buffer(), parser:buffer_size(), 0) end
  end
end

-- Ardour's Lua makes no regions and imports no files, and it keeps no MIDI
-- take without events: the melody track records a note played on the
-- virtual keyboard, and the route step writes the notes into that region.
local function record()
  assert(create_session(session_folder, "session", 44100), "no session")
  local voice = Session:new_audio_track(2, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local melody = Session:new_midi_track(ARDOUR.ChanCount(MIDI, 1), ARDOUR.ChanCount(MIDI, 1), false, ARDOUR.PluginInfo(),
                                        nil, nil, 1, "Melody", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, false):front()
  local keys = keyboard()
  assert(melody:input():midi(0):connect(keys:name()) == 0, "the melody track does not hear the keyboard")
  set_armed(voice, true)
  set_armed(melody, true)
  roll(frames, function ()
    send(keys, {0x90, 60, 100})
    ARDOUR.LuaAPI.usleep(200000)
    send(keys, {0x80, 60, 0})
  end)
end

local function beats(seconds)
  -- The session's tempo: 120 beats a minute.
  local ticks = math.floor(seconds * 2 * Temporal.ticks_per_beat + 0.5)
  return Temporal.Beats(ticks // Temporal.ticks_per_beat, ticks % Temporal.ticks_per_beat)
end

local function melody_region(track)
  local regions = track:playlist():region_list()
  assert(regions:size() == 1, "the melody track has " .. regions:size() .. " regions")
  for region in regions:iter() do return region:to_midiregion() end
end

local function write_notes(track)
  local region = melody_region(track)
  region:set_initial_position(Temporal.timepos_t(0))
  region:set_length(Temporal.timecnt_t(frames))
  local model = region:model()
  local command = model:new_note_diff_command("melody")
  for note in ARDOUR.LuaAPI.note_list(model):iter() do command:remove(note) end
  for _, note in ipairs(notes) do
    command:add(ARDOUR.LuaAPI.new_noteptr(0, beats(note.start), beats(note["end"] - note.start), note.note, 100))
  end
  model:apply_command(Session, command)
  print("melody notes " .. ARDOUR.LuaAPI.note_list(model):size())
end

local function pin(map)
  local buffer = map:get(MIDI, 0)
  return buffer == ARDOUR.ChanMapping.Invalid and "none" or tostring(buffer)
end

local function route()
  assert(load_session(session_folder, "session"), "not opened")
  local voice = Session:route_by_name("Voice"):to_track()
  local melody = Session:route_by_name("Melody"):to_track()
  set_armed(voice, false)
  set_armed(melody, false)
  write_notes(melody)

  local plugin = ARDOUR.LuaAPI.new_plugin(Session, "urn:orvelin:varov", ARDOUR.PluginType.LV2, "")
  assert(not plugin:isnil(), "the plug-in was not found")
  assert(voice:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in was not added")
  local insert = plugin:to_insert()
  print("plug-in MIDI inputs " .. insert:natural_input_streams():n_midi())
  print("MIDI pin on the track " .. pin(insert:input_map(0)))

  -- A sidechain: Ardour gives it one audio port when the plug-in marks none
  -- of its inputs as a sidechain; the notes need a MIDI one.
  assert(voice:add_sidechain(plugin), "no sidechain")
  local sidechain = insert:sidechain_input()
  assert(sidechain:add_port("", nil, MIDI) == 0, "no MIDI port on the sidechain")
  print("sidechain ports " .. sidechain:n_ports():n_audio() .. " " .. sidechain:n_ports():n_midi())
  print("MIDI pin with a sidechain " .. pin(insert:input_map(0)))
  -- The sidechain's buffers come after the track's own streams: its first
  -- MIDI port is MIDI buffer number (the track's MIDI streams) of the insert.
  local map = insert:input_map(0)
  map:set(MIDI, 0, insert:input_streams():n_midi())
  insert:set_input_map(0, map)
  print("MIDI pin wired " .. pin(insert:input_map(0)))

  assert(melody:output():midi(0):connect(sidechain:midi(0):name()) == 0, "the melody does not reach the sidechain")
  print("sidechain connected " .. tostring(sidechain:midi(0):connected_to(melody:output():midi(0):name())))
end

local function reopen()
  assert(load_session(session_folder, "session"), "not opened")
  local insert = Session:route_by_name("Voice"):nth_plugin(0):to_insert()
  print("reopened MIDI pin " .. pin(insert:input_map(0)))
  local melody = Session:route_by_name("Melody"):to_track()
  print("reopened melody notes " .. ARDOUR.LuaAPI.note_list(melody_region(melody):model()):size())
end

if step == "record" then
  record()
elseif step == "route" then
  route()
else
  reopen()
end
Session:save_state("", false, false, false, false, false)
close_session()
