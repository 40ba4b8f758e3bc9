-- wrk script for the endpoint benchmark: posts one SOAP call (or, with
-- PLX_BENCH_TARGET=wsdl, gets the WSDL) and counts the answers that are not
-- 200 or lack what they must hold. Prints one RESULT line.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  bad = 0
  if os.getenv("PLX_BENCH_TARGET") == "wsdl" then
    wrk.method = "GET"
    expect = "</definitions>"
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
