-- wrk script for the service benchmarks: posts one SOAP call (or, with
-- PLX_BENCH_TARGET=wsdl, gets the WSDL; with PLX_BENCH_TARGET=cubelist, posts
-- GetCubeList as admin with the password PLX_BENCH_PASSWORD) and counts the
-- answers that are not 200 or lack what they must hold. Prints one RESULT line.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  bad = 0
  local target = os.getenv("PLX_BENCH_TARGET")
  if target == "wsdl" then
    wrk.method = "GET"
    expect = "</definitions>"
  elseif target == "cubelist" then
    -- The real daemon: the cube list of the user admin, which holds "Demo".
    wrk.method = "POST"
    wrk.body = [[<?xml version="1.0" encoding="utf-8"?>
<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>
<m:GetCubeList xmlns:m="urn:PellandrixServicesIntf-IPellandrixServices">
<Username>admin</Username><Password>]] .. os.getenv("PLX_BENCH_PASSWORD") .. [[</Password>
</m:GetCubeList></soap:Body></soap:Envelope>]]
    wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
    wrk.headers["SOAPAction"] = '"urn:PellandrixServicesIntf-IPellandrixServices#GetCubeList"'
    expect = ">Demo</item>"
  else
    wrk.method = "POST"
    wrk.body = [[<?xml version="1.0" encoding="utf-8"?>
<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>
<m:GetCubeDimensions xmlns:m="urn:PellandrixServicesIntf-IPellandrixServices">
<CubeName>Demo1M</CubeName><DimensionPosition>mpRow</DimensionPosition>
<Username>admin</Username><Password>secret</Password>
</m:GetCubeDimensions></soap:Body></soap:Envelope>]]
    wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
    wrk.headers["SOAPAction"] = '"urn:PellandrixServicesIntf-IPellandrixServices#GetCubeDimensions"'
    expect = ">Demo1M</item>"
  end
end

function response(status, headers, body)
  if status ~= 200 or not body:find(expect, 1, true) then
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local b = summary.errors.connect + summary.errors.read + summary.errors.write +
            summary.errors.timeout
  for _, t in ipairs(threads) do
    b = b + t:get("bad")
  end
  io.write(string.format("RESULT %.0f req/s  p99 %.2f ms  bad %d  requests %d\n",
                         summary.requests / (summary.duration / 1e6),
                         latency:percentile(99) / 1000, b, summary.requests))
end
