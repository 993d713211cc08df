-- Run by ardour_session.sh through Ardour's headless Lua session tool.
--   ardour7-lua ardour_session.lua SESSION_DIR create|reopen KIND PLUGIN SETTING ROLL_COMMAND
-- create: a new session with one stereo track monitoring its input and the
--   plugin (KIND "LV2" by URI, "VST3" by name) as its first processor; SETTING
--   is "preset:LABEL" (the host loads one of the plugin's presets) or
--   "parameter:INDEX=VALUE" (the host sets a parameter), or "none".
-- reopen: the session saved by create, as it was saved.
-- Either way the track is then wired to the probe, a JACK client waiting to
-- play the input through it and record what comes back, and ROLL_COMMAND
-- rolls the transport and returns when the probe is done; the plugin's control
-- values as Ardour shows them are printed; create saves the session afterwards.
local dir, phase, kind, plugin_id, setting, roll = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6]

local function fail(message)
  print("FAILED: " .. message)
  os.exit(1)
end

AudioEngine:set_backend("JACK", "orlavent_ardour", "")

if phase == "create" then
  if not create_session(dir, "orlavent", 48000) then fail("Ardour could not create a session") end
  local track = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local type = kind == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
  local processor = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, type, "")
  if processor:isnil() then fail("Ardour does not know the " .. kind .. " plugin " .. plugin_id) end
  if track:add_processor_by_index(processor, 0, nil, true) ~= 0 then fail("the plugin did not go into the track") end
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

  local label = setting:match("^preset:(.+)$")
  if label then
    local plugin = processor:to_insert():plugin(0)
    local preset = plugin:preset_by_label(label)
    if not preset then fail("the host offers no preset \"" .. label .. "\"") end
    if not plugin:load_preset(preset) then fail("the host could not load the preset \"" .. label .. "\"") end
  end
  local index, value = setting:match("^parameter:(%d+)=([%d.]+)$")
  if index then
    if not ARDOUR.LuaAPI.set_processor_param(processor, tonumber(index), tonumber(value)) then
      fail("the host could not set parameter " .. index)
    end
  end
else
  if not load_session(dir, "orlavent") then fail("Ardour could not reopen the session") end
end

local track = Session:route_by_name("T"):to_track()
-- The probe's ports take connections once it is active.
local function wire(port, other)
  for _ = 1, 50 do
    if port:connect(other) == 0 then return end
    ARDOUR.LuaAPI.usleep(100000)
  end
  fail("Ardour could not connect " .. port:name() .. " to " .. other)
end
for channel = 1, 2 do
  wire(track:input():audio(channel - 1), "orlavent_probe:to_host_" .. channel)
  wire(track:output():audio(channel - 1), "orlavent_probe:from_host_" .. channel)
end
if not os.execute(roll) then fail("playing through the track failed") end
-- What Ardour shows of the plugin's controls, a line each: "VALUE name=value",
-- a property by the last part of its URI.
local controls = track:nth_plugin(0):to_automatable()
for parameter in controls:all_automatable_params():iter() do
  local control = controls:automation_control(parameter, false)
  print(string.format("VALUE %s=%.4f", control:name():gsub("^property%-.*[#:]", ""), control:get_value()))
end
if phase == "create" then
  if Session:save_state("", false, false, false, false, false) ~= 0 then fail("Ardour could not save the session") end
end
close_session()
quit()
