var Rate: Double = 0.2;
function Tax(x: Double): Double; begin Result := x * Rate; end;
function Count(n: Integer): Integer;
var i: Integer; s: String;
begin
  Result := 0;
  for i := 1 to n do
  begin
    s := s + IntToStr(i);
    if Counter.Add(Result, s) then Result := Result + Counter.Items[i];
  end;
  Counter.Value := Result;
end;
begin
  Counter.Value := Count(3);
end.
