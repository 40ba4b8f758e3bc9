-- wrk script for the GetCubeList benchmark: posts GetCubeList as the user
-- admin (password from PLX_BENCH_PASSWORD) and counts the answers that are
-- not 200 or do not list the cube "Demo". Prints one RESULT line.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  bad = 0
  wrk.method = "POST"
  wrk.body = [[<?xml version="1.0" encoding="utf-8"?>
<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>
<m:GetCubeList xmlns:m="urn:PellandrixServicesIntf-IPellandrixServices">
<Username>admin</Username><Password>]] .. os.getenv("PLX_BENCH_PASSWORD") .. [[</Password>
</m:GetCubeList></soap:Body></soap:Envelope>]]
  wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
  wrk.headers["SOAPAction"] = '"urn:PellandrixServicesIntf-IPellandrixServices#GetCubeList"'
end

function response(status, headers, body)
  if status ~= 200 or not body:find(">Demo</item>", 1, true) then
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
